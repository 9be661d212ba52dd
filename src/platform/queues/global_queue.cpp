#include "platform/queues/global_queue.h"

#include <algorithm>
#include <utility>

namespace pairwell::queues {

GlobalQueue::GlobalQueue(std::size_t workerCount) {
  workerCount = std::max<std::size_t>(workerCount, 1);
  workers_.reserve(workerCount);
  for (std::size_t i = 0; i < workerCount; ++i) {
    workers_.emplace_back([this] { work(); });
  }
}

GlobalQueue::~GlobalQueue() {
  waitUntilIdle();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  taskArrived_.notify_all();
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

void GlobalQueue::async(Task task) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
  }
  taskArrived_.notify_one();
}

void GlobalQueue::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  becameIdle_.wait(lock, [this] { return pending_.empty() && running_ == 0; });
}

void GlobalQueue::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    taskArrived_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // Stopping only begins once the queue is idle, so an empty queue here means nothing is lost.
    if (pending_.empty()) {
      return;
    }
    Task task = std::move(pending_.front());
    pending_.pop_front();
    ++running_;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task's failure is its own business; the worker must survive it to serve the others.
    }
    // The task's captures are released before the queue can report being idle.
    task = nullptr;
    lock.lock();
    --running_;
    if (pending_.empty() && running_ == 0) {
      becameIdle_.notify_all();
    }
  }
}

}  // namespace pairwell::queues
