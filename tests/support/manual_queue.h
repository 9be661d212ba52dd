#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>

#include "base/task_queue.h"

namespace pairwell {

// A queue for tests: tasks wait until the test runs them, so a test can look at every hop. Tasks
// held back for a while wait until the test lets the time pass (elapse).
class ManualQueue : public TimedTaskQueue {
 public:
  ManualQueue() = default;
  // Drops the waiting tasks without running them, one at a time, so a task whose destruction
  // submits another (see Delivery) finds the queue still whole.
  ~ManualQueue() override {
    while (!pending_.empty()) {
      Task task = std::move(pending_.front());
      pending_.pop_front();
    }
    while (!held_.empty()) {
      Task task = std::move(held_.begin()->second);
      held_.erase(held_.begin());
    }
  }
  ManualQueue(const ManualQueue&) = delete;
  ManualQueue& operator=(const ManualQueue&) = delete;

  void async(Task task) override { pending_.push_back(std::move(task)); }
  void asyncAfter(std::chrono::milliseconds delay, Task task) override {
    held_.emplace(now_ + delay, std::move(task));
  }

  std::size_t pendingCount() const { return pending_.size(); }
  // How many tasks are held back.
  std::size_t heldCount() const { return held_.size(); }

  // Lets `time` pass: the tasks held back that are due by then wait to run, in order.
  void elapse(std::chrono::milliseconds time) {
    now_ += time;
    while (!held_.empty() && held_.begin()->first <= now_) {
      pending_.push_back(std::move(held_.begin()->second));
      held_.erase(held_.begin());
    }
  }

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
  std::chrono::milliseconds now_{0};
  // By the time they are due, in the order they came.
  std::multimap<std::chrono::milliseconds, Task> held_;
};

}  // namespace pairwell
