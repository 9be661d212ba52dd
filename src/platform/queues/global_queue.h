#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/queues/task_queue.h"

namespace pairwell::queues {

// Background work on a fixed set of worker threads of its own. A task never runs on the thread
// that submitted it unless that thread is one of the workers.
class GlobalQueue : public TaskQueue {
 public:
  // Starts `workerCount` threads (at least one).
  explicit GlobalQueue(std::size_t workerCount = 2);
  // Waits until every submitted task has run, including tasks submitted by running tasks, then
  // stops the workers. Nothing submitted before or during the wait is dropped. Must not run
  // inside one of the queue's own tasks.
  ~GlobalQueue() override;

  GlobalQueue(const GlobalQueue&) = delete;
  GlobalQueue& operator=(const GlobalQueue&) = delete;

  // Queues `task` for a worker. A task that throws is abandoned; the worker goes on with the next.
  void async(Task task) override;

  // Blocks until no task waits or runs. Must not be called from a task of this queue.
  void waitUntilIdle();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable taskArrived_;
  std::condition_variable becameIdle_;
  std::deque<Task> pending_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace pairwell::queues
