#include "platform/toolkit/qt/qt_main_queue.h"

#include <QMetaObject>

namespace pairwell::toolkit::qt {

void QtMainQueue::async(queues::Task task) {
  // A queued call always goes through the event loop, even when made on the main thread.
  QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
}

}  // namespace pairwell::toolkit::qt
