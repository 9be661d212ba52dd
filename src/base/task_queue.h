#pragma once

#include <functional>

namespace pairwell {

using Task = std::function<void()>;

// A place to submit work to. `async` returns at once; the task runs later, never inside `async`.
class TaskQueue {
 public:
  virtual ~TaskQueue() = default;
  virtual void async(Task task) = 0;
};

}  // namespace pairwell
