/*
 * Runs submitted tasks on whichever thread calls runUntil or runPending. async appends to pending_
 * under the mutex and wakes the loop. Both loops take tasks one at a time through runOne, which
 * releases the mutex while a task runs.
 */
#include "platform/queues/run_loop_queue.h"

#include <utility>

namespace pairwell::queues {

void RunLoopQueue::async(Task task) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
  }
  taskArrived_.notify_all();
}

bool RunLoopQueue::runOne(std::unique_lock<std::mutex>& lock) {
  if (pending_.empty()) {
    return false;
  }
  Task task = std::move(pending_.front());
  pending_.pop_front();
  // Tasks may submit more tasks, so the lock is not held while one runs.
  lock.unlock();
  task();
  // The captures are destroyed before relocking, so a destructor that calls async does not block
  // on the non-recursive mutex.
  task = nullptr;
  lock.lock();
  return true;
}

RunLoopQueue::Outcome RunLoopQueue::runUntil(const std::function<bool()>& done,
                                             std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  while (true) {
    // done runs without the lock, so it may itself call async.
    lock.unlock();
    bool finished = done();
    lock.lock();
    if (finished) {
      return Outcome::done;
    }
    if (!runOne(lock)) {
      // Returns false only when the deadline passes with the queue still empty.
      if (!taskArrived_.wait_until(lock, deadline, [this] { return !pending_.empty(); })) {
        return Outcome::timedOut;
      }
    }
  }
}

void RunLoopQueue::runPending() {
  std::unique_lock lock(mutex_);
  while (runOne(lock)) {
  }
}

}  // namespace pairwell::queues
