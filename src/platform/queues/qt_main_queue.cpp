#include "platform/queues/qt_main_queue.h"

#include <QMetaObject>
#include <QTimer>

namespace pairwell::queues {

QtMainQueue::QtMainQueue() = default;

QtMainQueue::~QtMainQueue() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(pending_);
  }
  // Released outside the lock: a task's destruction may submit again, and is turned away.
  while (!dropped.empty()) {
    Task task = std::move(dropped.front());
    dropped.pop_front();
  }
}

void QtMainQueue::async(Task task) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    return;
  }
  pending_.push_back(std::move(task));
  if (wakeUpPosted_) {
    return;
  }
  wakeUpPosted_ = true;
  // A queued call goes through the event loop even when made on the main thread, so a task never
  // runs inside async.
  QMetaObject::invokeMethod(
      &context_,
      [this] {
        {
          std::lock_guard lock(mutex_);
          wakeUpPosted_ = false;
        }
        runPending();
      },
      Qt::QueuedConnection);
}

void QtMainQueue::asyncAfter(std::chrono::milliseconds delay, Task task) {
  // The timer is made on the main thread, whose event loop runs it.
  QMetaObject::invokeMethod(
      &context_,
      [this, delay, task = std::move(task)]() mutable {
        QTimer::singleShot(delay, &context_,
                           [this, task = std::move(task)]() mutable { async(std::move(task)); });
      },
      Qt::QueuedConnection);
}

std::size_t QtMainQueue::runPending() {
  std::size_t ran = 0;
  while (runNext()) {
    ++ran;
  }
  return ran;
}

bool QtMainQueue::runNext() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
      return false;
    }
    task = std::move(pending_.front());
    pending_.pop_front();
  }
  try {
    task();
  } catch (...) {
    // An exception must not reach Qt's event loop, which cannot carry it. What the task owed its
    // caller is settled by the task's own captures as they go (see Delivery).
  }
  return true;
}

}  // namespace pairwell::queues
