#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "base/task_queue.h"

namespace pairwell::queues {

// The main queue of a program without a window: tasks submitted from any thread run on the
// thread that runs the loop, in submission order, only while it runs the loop.
class RunLoopQueue : public TaskQueue {
 public:
  enum class Outcome { done, timedOut };

  void async(Task task) override;

  // Runs tasks as they arrive until `done` returns true; `done` is checked before waiting and
  // after every task, on the loop's thread. Gives up with `timedOut` once `timeout` has passed.
  Outcome runUntil(const std::function<bool()>& done,
                   std::chrono::steady_clock::duration timeout = std::chrono::hours(24 * 365));

  // Runs the tasks already waiting, and those they submit, without waiting for more.
  void runPending();

 private:
  bool runOne(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable taskArrived_;
  std::deque<Task> pending_;
};

}  // namespace pairwell::queues
