#pragma once

#include <deque>
#include <mutex>

#include <QObject>

#include "base/task_queue.h"

namespace pairwell::queues {

// The main queue of the window, on Qt's event loop: tasks submitted from any thread run later, one
// at a time and in submission order, on the thread that made the queue (the main thread), once
// control is back in the event loop or in runPending. A task that throws is abandoned; the queue
// goes on with the next.
class QtMainQueue : public TimedTaskQueue {
 public:
  // Make it on the main thread, once the application object exists.
  QtMainQueue();
  // Drops the tasks still waiting without running them, and any that their destruction submits.
  ~QtMainQueue() override;

  QtMainQueue(const QtMainQueue&) = delete;
  QtMainQueue& operator=(const QtMainQueue&) = delete;

  void async(Task task) override;
  // From any thread; the delay runs on the main thread's event loop.
  void asyncAfter(std::chrono::milliseconds delay, Task task) override;

  // Runs the waiting tasks, and those they submit, right now on the calling (main) thread; for
  // the end of the program, once the event loop has returned. Returns how many ran.
  std::size_t runPending();

 private:
  bool runNext();

  std::mutex mutex_;
  std::deque<Task> pending_;
  bool wakeUpPosted_ = false;
  bool closed_ = false;
  // Receives the wake-up calls on the main thread.
  QObject context_;
};

}  // namespace pairwell::queues
