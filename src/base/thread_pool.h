#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/task_queue.h"

namespace pairwell {

// The program's worker threads: one pool with a fixed number of workers, serving scanning,
// unpacking, identifier reading, the photo library's change sets and flushing alike. A task never
// runs on the thread that submitted it unless that thread is one of the workers or waits for it
// (see Job).
class ThreadPool : public TaskQueue {
 public:
  class Job;

  // Starts `workerCount` threads (at least one).
  explicit ThreadPool(std::size_t workerCount = defaultWorkerCount());
  // Waits until every submitted task has run, including tasks submitted by running tasks, then
  // stops the workers. Must not run inside one of the pool's own tasks.
  ~ThreadPool() override;

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `task` for a worker. A task that throws is abandoned; the worker goes on with the next.
  void async(Task task) override;

  // Queues `task` as a job that whoever waits for it may run itself while no worker has taken it
  // yet. Work that waits for work of its own (a reader for its helpers, a writer for its buffers)
  // therefore never waits behind a pool whose workers are all busy.
  std::shared_ptr<Job> submit(Task task);

  // Blocks until no task waits or runs. Must not be called from a task of this pool.
  void waitUntilIdle();

  // How many jobs that keep a processor busy are worth running side by side: the number of
  // processors, at least 1.
  static std::size_t parallelism();
  // Enough workers for every kind of work to have one while another kind waits on a disk or a
  // lock: twice the processors, at least 4 and at most 16.
  static std::size_t defaultWorkerCount();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable taskArrived_;
  std::condition_variable becameIdle_;
  std::deque<std::shared_ptr<Job>> pending_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// A task submitted with ThreadPool::submit. It runs exactly once: on a worker, or on the thread
// that waits for it when it gets there first.
class ThreadPool::Job {
 public:
  explicit Job(Task task) : task_(std::move(task)) {}

  // Runs the task on the calling thread when nobody has started it yet; whether it did. Never
  // throws: what the task throws is kept for wait().
  bool runHereIfWaiting() noexcept;
  // Returns once the task has run: here, when nobody has started it yet, or elsewhere. Rethrows
  // what the task threw.
  void wait();
  // Whether the task has run to its end.
  bool done() const;

 private:
  enum class State { waiting, running, done };

  // Runs the task if it still waits; called by a worker or by a waiter.
  bool claimAndRun() noexcept;

  Task task_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  State state_ = State::waiting;
  std::exception_ptr failure_;

  friend class ThreadPool;
};

}  // namespace pairwell
