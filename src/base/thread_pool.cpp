#include "base/thread_pool.h"

#include <algorithm>
#include <utility>

namespace pairwell {

ThreadPool::ThreadPool(std::size_t workerCount) {
  workerCount = std::max<std::size_t>(workerCount, 1);
  workers_.reserve(workerCount);
  for (std::size_t i = 0; i < workerCount; ++i) {
    workers_.emplace_back([this] { work(); });
  }
}

ThreadPool::~ThreadPool() {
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

std::size_t ThreadPool::parallelism() {
  return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t ThreadPool::defaultWorkerCount() {
  return std::clamp<std::size_t>(2 * parallelism(), 4, 16);
}

void ThreadPool::async(Task task) {
  queue(std::move(task), AtExit::finish);
}

void ThreadPool::async(Task task, AtExit atExit) {
  queue(std::move(task), atExit);
}

std::shared_ptr<ThreadPool::Job> ThreadPool::submit(Task task) {
  return queue(std::move(task), AtExit::finish);
}

std::shared_ptr<ThreadPool::Job> ThreadPool::queue(Task task, AtExit atExit) {
  auto job = std::make_shared<Job>(std::move(task), atExit);
  {
    std::lock_guard lock(mutex_);
    if (ending_ && atExit == AtExit::mayAbandon) {
      // Dropped unrun, outside the lock: what it holds may take it.
      return job;
    }
    pending_.push_back(job);
  }
  taskArrived_.notify_one();
  return job;
}

void ThreadPool::beginEnding() {
  std::deque<std::shared_ptr<Job>> dropped;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    std::erase_if(pending_, [&](std::shared_ptr<Job>& job) {
      if (job->atExit_ != AtExit::mayAbandon) {
        return false;
      }
      dropped.push_back(std::move(job));
      return true;
    });
  }
  // Whoever waits for the pool to idle may find it idle now.
  becameIdle_.notify_all();
}

bool ThreadPool::ending() const {
  std::lock_guard lock(mutex_);
  return ending_;
}

bool ThreadPool::waitForAllButAbandonable() {
  beginEnding();
  std::unique_lock lock(mutex_);
  becameIdle_.wait(lock, [this] { return pending_.empty() && running_ == runningAbandonable_; });
  return runningAbandonable_ > 0;
}

void ThreadPool::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  becameIdle_.wait(lock, [this] { return pending_.empty() && running_ == 0; });
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    taskArrived_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // Stopping only begins once the pool is idle, so an empty queue here means nothing is lost.
    if (pending_.empty()) {
      return;
    }
    std::shared_ptr<Job> job = std::move(pending_.front());
    pending_.pop_front();
    bool abandonable = job->atExit_ == AtExit::mayAbandon;
    ++running_;
    runningAbandonable_ += abandonable ? 1 : 0;
    lock.unlock();
    // A job its waiter has run already is merely dropped here.
    job->claimAndRun();
    // The task's captures are released before the pool can report being idle.
    job.reset();
    lock.lock();
    --running_;
    runningAbandonable_ -= abandonable ? 1 : 0;
    if (pending_.empty() && running_ == runningAbandonable_) {
      // Whoever waits for all but what may be abandoned, or for all.
      becameIdle_.notify_all();
    }
  }
}

bool ThreadPool::Job::claimAndRun() noexcept {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::waiting) {
      return false;
    }
    state_ = State::running;
  }
  std::exception_ptr failure;
  try {
    task_();
  } catch (...) {
    // A task's failure is its own business, or its waiter's; the worker serves the others.
    failure = std::current_exception();
  }
  // Released before anyone learns the job is done, so nothing it held outlives the wait.
  task_ = nullptr;
  {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
    state_ = State::done;
  }
  finished_.notify_all();
  return true;
}

bool ThreadPool::Job::runHereIfWaiting() noexcept {
  return claimAndRun();
}

void ThreadPool::Job::wait() {
  claimAndRun();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return state_ == State::done; });
  if (failure_) {
    std::rethrow_exception(failure_);
  }
}

bool ThreadPool::Job::done() const {
  std::lock_guard lock(mutex_);
  return state_ == State::done;
}

}  // namespace pairwell
