#pragma once

#include <string>
#include <vector>

#include "platform/queues/manual_queue.h"

namespace pairwell::toolkit::recording {

// A manual queue that writes its hops into a recording log: "<name>.async" when a task is
// submitted and "<name>.run" when the test runs one.
class RecordingQueue : public queues::TaskQueue {
 public:
  RecordingQueue(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}

  void async(queues::Task task) override {
    log_.push_back(name_ + ".async");
    tasks_.async(std::move(task));
  }

  std::size_t pendingCount() const { return tasks_.pendingCount(); }

  // Runs the oldest waiting task; false when none waits.
  bool runNext() {
    if (tasks_.pendingCount() == 0) {
      return false;
    }
    log_.push_back(name_ + ".run");
    return tasks_.runNext();
  }

  // Runs tasks, including those they submit, until none waits.
  void drain() {
    while (runNext()) {
    }
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  queues::ManualQueue tasks_;
};

}  // namespace pairwell::toolkit::recording
