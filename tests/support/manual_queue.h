#pragma once

#include <cstddef>
#include <deque>

#include "base/task_queue.h"

namespace pairwell {

// A queue for tests: tasks wait until the test runs them, so a test can look at every hop.
class ManualQueue : public TaskQueue {
 public:
  ManualQueue() = default;
  // Drops the waiting tasks without running them, one at a time, so a task whose destruction
  // submits another (see Delivery) finds the queue still whole.
  ~ManualQueue() override {
    while (!pending_.empty()) {
      Task task = std::move(pending_.front());
      pending_.pop_front();
    }
  }
  ManualQueue(const ManualQueue&) = delete;
  ManualQueue& operator=(const ManualQueue&) = delete;

  void async(Task task) override { pending_.push_back(std::move(task)); }

  std::size_t pendingCount() const { return pending_.size(); }

  // Runs the oldest waiting task; returns false when none waits.
  bool runNext() {
    if (pending_.empty()) {
      return false;
    }
    Task task = std::move(pending_.front());
    pending_.pop_front();
    task();
    return true;
  }

  // Runs tasks, including those they submit, until none waits; returns how many ran.
  std::size_t drain() {
    std::size_t ran = 0;
    while (runNext()) {
      ++ran;
    }
    return ran;
  }

 private:
  std::deque<Task> pending_;
};

}  // namespace pairwell
