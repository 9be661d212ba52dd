#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "base/task_queue.h"
#include "base/thread_pool.h"

namespace pairwell {

// Runs tasks on the program's pool on behalf of one owner (a window, a view, the photo library),
// and hands their results back to the owner on its own queue. The owner stays valid while its
// tasks run, since this waits for them when it goes; a result still on its way to the owner's
// queue then is dropped with it. Declare it last among the owner's members, so it goes first.
class WorkerTasks {
 public:
  // Tasks run on `workers`, which must outlive this.
  explicit WorkerTasks(ThreadPool& workers);
  // Waits for the tasks still running (but those that may be abandoned, once the program is
  // ending). When results are handed back (runThen), it must run on the thread of their queue,
  // so none is half delivered meanwhile.
  ~WorkerTasks();

  WorkerTasks(const WorkerTasks&) = delete;
  WorkerTasks& operator=(const WorkerTasks&) = delete;

  // Runs `task` on a worker.
  void run(Task task, ThreadPool::AtExit atExit = ThreadPool::AtExit::finish);

  // Runs `work` on a worker, then `then` with what it returned as a task of `home` (the owner's
  // queue, which must outlive this and, for a task that may be abandoned, the pool's workers),
  // unless the owner is gone by then. What `work` throws is its own business: it should catch
  // what it wants to report and return it.
  template <class Work, class Then>
  void runThen(TaskQueue& home, Work work, Then then,
               ThreadPool::AtExit atExit = ThreadPool::AtExit::finish) {
    std::shared_ptr<const bool> ownerAlive = ownerAlive_;
    run(
        [&home, ownerAlive, work = std::move(work), then = std::move(then)]() mutable {
          auto result = work();
          home.async([ownerAlive, then = std::move(then), result = std::move(result)]() mutable {
            if (*ownerAlive) {
              then(std::move(result));
            }
          });
        },
        atExit);
  }

 private:
  // What the tasks count themselves in and out of; shared with them, since a task that may be
  // abandoned can end after its owner.
  struct Counts {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    std::size_t abandonable = 0;
  };

  ThreadPool& workers_;
  // Read and cleared on the home queue's thread only.
  std::shared_ptr<bool> ownerAlive_ = std::make_shared<bool>(true);
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

}  // namespace pairwell
