#include "base/worker_tasks.h"

namespace pairwell {

WorkerTasks::WorkerTasks(ThreadPool& workers) : workers_(workers) {}

WorkerTasks::~WorkerTasks() {
  *ownerAlive_ = false;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

void WorkerTasks::run(Task task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  workers_.async([this, task = std::move(task)]() mutable {
    // Counted out however the task ends, after what it holds is gone.
    struct Done {
      WorkerTasks* tasks;
      ~Done() {
        std::lock_guard lock(tasks->mutex_);
        if (--tasks->running_ == 0) {
          tasks->idle_.notify_all();
        }
      }
    } done{this};
    Task running = std::move(task);
    running();
  });
}

}  // namespace pairwell
