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

  // Whether the program may end while a task runs: reading and decoding may be cut off with the
  // process (a HEIC decode cannot be interrupted), writing never.
  enum class AtExit { finish, mayAbandon };

  // Starts `workerCount` threads (at least one).
  explicit ThreadPool(std::size_t workerCount = defaultWorkerCount());
  // Waits until every submitted task has run, including tasks submitted by running tasks, then
  // stops the workers. Must not run inside one of the pool's own tasks.
  ~ThreadPool() override;

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `task` for a worker. A task that throws is abandoned; the worker goes on with the next.
  void async(Task task) override;
  // The same for a task that may be abandoned when the program ends: it holds nothing that must
  // outlive the process, and what it writes is whole or absent (written unnamed, then named).
  void async(Task task, AtExit atExit);

  // Queues `task` as a job that whoever waits for it may run itself while no worker has taken it
  // yet. Work that waits for work of its own (a reader for its helpers, a writer for its buffers)
  // therefore never waits behind a pool whose workers are all busy.
  std::shared_ptr<Job> submit(Task task);

  // Blocks until no task waits or runs. Must not be called from a task of this pool.
  void waitUntilIdle();

  // The program is ending: the tasks that may be abandoned and have not started are dropped, later
  // ones are never run, and their owners no longer wait for those running (see WorkerTasks).
  void beginEnding();
  bool ending() const;
  // Blocks until no task waits or runs but those that may be abandoned; whether some of these
  // still run. Then the process must end without destroying the pool, which would wait for them.
  // Must not be called from a task of this pool.
  bool waitForAllButAbandonable();

  // How many jobs that keep a processor busy are worth running side by side: the number of
  // processors, at least 1.
  static std::size_t parallelism();
  // Enough workers for every kind of work to have one while another kind waits on a disk or a
  // lock: twice the processors, at least 4 and at most 16.
  static std::size_t defaultWorkerCount();

 private:
  void work();

  std::shared_ptr<Job> queue(Task task, AtExit atExit);

  mutable std::mutex mutex_;
  std::condition_variable taskArrived_;
  std::condition_variable becameIdle_;
  std::deque<std::shared_ptr<Job>> pending_;
  std::size_t running_ = 0;
  std::size_t runningAbandonable_ = 0;
  bool ending_ = false;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// A task submitted with ThreadPool::submit. It runs exactly once: on a worker, or on the thread
// that waits for it when it gets there first.
class ThreadPool::Job {
 public:
  explicit Job(Task task, AtExit atExit = AtExit::finish)
      : task_(std::move(task)), atExit_(atExit) {}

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
  const AtExit atExit_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  State state_ = State::waiting;
  std::exception_ptr failure_;

  friend class ThreadPool;
};

}  // namespace pairwell
