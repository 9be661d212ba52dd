#pragma once

#include <memory>

#include <QObject>

#include "platform/queues/task_queue.h"

namespace pairwell::toolkit::qt {

// The main queue on Qt's event loop: tasks submitted from any thread run later, one at a time, on
// the thread that made the queue (the main thread), once control is back in the event loop.
// Tasks still waiting when the queue goes away never run.
class QtMainQueue : public queues::TaskQueue {
 public:
  QtMainQueue() : context_(std::make_unique<QObject>()) {}

  void async(queues::Task task) override;

 private:
  std::unique_ptr<QObject> context_;
};

}  // namespace pairwell::toolkit::qt
