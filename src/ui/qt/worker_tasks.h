#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "base/thread_pool.h"

namespace pairwell {

// Runs tasks on the program's pool on behalf of one object, which may then take their results
// back with QMetaObject::invokeMethod on itself: it stays alive while they run, since this waits,
// when it goes, for those still running (results posted to it by then are dropped with it).
// Declare it last among the object's members, so it waits first.
class WorkerTasks {
 public:
  // Tasks run on `workers`, which must outlive this.
  explicit WorkerTasks(ThreadPool& workers) : workers_(workers) {}
  ~WorkerTasks();

  WorkerTasks(const WorkerTasks&) = delete;
  WorkerTasks& operator=(const WorkerTasks&) = delete;

  void run(Task task);

 private:
  ThreadPool& workers_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t running_ = 0;
};

}  // namespace pairwell
