/*
 * Spreads indexed work over lanes, running lane 0 on the calling thread and the others as pool
 * jobs. It then waits for every job and rethrows the first failure it found.
 */
#include "base/side_by_side.h"

#include <exception>
#include <memory>
#include <vector>

#include "base/thread_pool.h"

namespace pairwell {

void runSideBySide(ThreadPool* workers, std::size_t lanes, std::size_t count,
                   const std::function<bool(std::size_t index)>& work) {
  auto runLane = [&](std::size_t lane) {
    // Each lane strides by `lanes`: with 3 lanes and 7 items, lane 1 takes indexes 1 and 4.
    for (std::size_t index = lane; index < count; index += lanes) {
      if (!work(index)) {
        return;
      }
    }
  };
  std::vector<std::shared_ptr<ThreadPool::Job>> jobs;
  // Lanes at or beyond `count` would get no index, so no job is made for them; without a pool,
  // nothing is queued at all.
  for (std::size_t lane = 1; lane < lanes && lane < count; ++lane) {
    if (workers != nullptr) {
      jobs.push_back(workers->submit([&runLane, lane] { runLane(lane); }));
    }
  }
  // Every lane ends before this returns or throws: the jobs use this frame.
  std::exception_ptr failure;
  try {
    runLane(0);
    if (workers == nullptr) {
      for (std::size_t lane = 1; lane < lanes && lane < count; ++lane) {
        runLane(lane);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  for (const auto& job : jobs) {
    try {
      // wait runs the job right here when no worker has claimed it yet.
      job->wait();
    } catch (...) {
      if (!failure) {
        failure = std::current_exception();
      }
    }
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

}  // namespace pairwell
