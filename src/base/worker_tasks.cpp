/*
 * Each task is counted in before it is handed to the pool and counted out by a deleter that runs
 * when the pool finishes or drops the wrapper. The destructor waits on these shared counts rather
 * than on the pool.
 */
#include "base/worker_tasks.h"

namespace pairwell {

WorkerTasks::WorkerTasks(ThreadPool& workers) : workers_(workers) {}

WorkerTasks::~WorkerTasks() {
  *ownerAlive_ = false;
  bool ending = workers_.ending();
  std::unique_lock lock(counts_->mutex);
  // Once the program is ending, abandonable tasks may never finish, so only the others are waited
  // for.
  counts_->changed.wait(
      lock, [this, ending] { return counts_->running == (ending ? counts_->abandonable : 0); });
}

void WorkerTasks::run(Task task, ThreadPool::AtExit atExit) {
  bool abandonable = atExit == ThreadPool::AtExit::mayAbandon;
  {
    std::lock_guard lock(counts_->mutex);
    ++counts_->running;
    counts_->abandonable += abandonable ? 1 : 0;
  }
  // Counted out however the task ends, or when it is dropped unrun, after what it holds is gone.
  std::shared_ptr<void> countedOut(nullptr, [counts = counts_, abandonable](void*) {
    std::lock_guard lock(counts->mutex);
    --counts->running;
    counts->abandonable -= abandonable ? 1 : 0;
    counts->changed.notify_all();
  });
  workers_.async(
      [countedOut = std::move(countedOut), task = std::move(task)]() mutable {
        // Moving the task into a local destroys its captures when the call returns, before the
        // wrapper's countedOut releases the count.
        Task running = std::move(task);
        running();
      },
      atExit);
}

}  // namespace pairwell
