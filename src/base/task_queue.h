#pragma once

#include <chrono>
#include <functional>

namespace pairwell {

using Task = std::function<void()>;

// A place to submit work to. `async` returns at once; the task runs later, never inside `async`.
class TaskQueue {
 public:
  virtual ~TaskQueue() = default;
  virtual void async(Task task) = 0;
};

// A queue that can also hold a task back for a while: a window's main queue, whose controller
// waits for a burst of changes to settle.
class TimedTaskQueue : public TaskQueue {
 public:
  // Runs `task` once `delay` has passed, or later, never inside this call.
  virtual void asyncAfter(std::chrono::milliseconds delay, Task task) = 0;
};

}  // namespace pairwell
