/*
 * Tests GlobalQueue, a fixed number of worker threads fed by async from any thread. Destroying the
 * queue waits for every task, including tasks submitted during that wait. A task that throws does
 * not stop its worker, and waitUntilIdle blocks until the queued work is done.
 */
#include "platform/queues/global_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pairwell::queues {
namespace {

TEST(GlobalQueueTest, RunsEveryTaskOnAWorkerThread) {
  std::atomic<int> ran = 0;
  std::atomic<int> onCaller = 0;
  const std::thread::id caller = std::this_thread::get_id();
  {
    GlobalQueue queue(2);
    std::vector<std::thread> submitters;
    for (int s = 0; s < 4; ++s) {
      submitters.emplace_back([&] {
        for (int i = 0; i < 250; ++i) {
          queue.async([&] {
            onCaller += std::this_thread::get_id() == caller ? 1 : 0;
            ++ran;
          });
        }
      });
    }
    for (std::thread& submitter : submitters) {
      submitter.join();
    }
  }
  EXPECT_EQ(ran, 1000);
  EXPECT_EQ(onCaller, 0);
}

TEST(GlobalQueueTest, ShutdownRunsTasksThatTasksSubmitWhileItWaits) {
  std::atomic<int> depth = 0;
  std::function<void()> next;
  {
    GlobalQueue queue(1);
    // Each run submits another run until depth reaches 50, while the destructor is already
    // waiting. A result of exactly 50 shows that nothing submitted during shutdown was dropped.
    next = [&] {
      if (++depth < 50) {
        queue.async(next);
      }
    };
    queue.async(next);
  }
  EXPECT_EQ(depth, 50);
}

TEST(GlobalQueueTest, AThrowingTaskDoesNotStopTheOthers) {
  std::atomic<int> ran = 0;
  GlobalQueue queue(1);
  queue.async([] { throw std::runtime_error("broken task"); });
  queue.async([&] { ++ran; });
  queue.waitUntilIdle();
  EXPECT_EQ(ran, 1);
}

TEST(GlobalQueueTest, WorkersRunSideBySide) {
  GlobalQueue queue(2);
  std::promise<void> firstStarted;
  std::promise<void> secondStarted;
  std::shared_future<void> second = secondStarted.get_future().share();
  // Each waits for the other: this finishes only if both run at the same time.
  queue.async([&, second] {
    firstStarted.set_value();
    second.wait();
  });
  queue.async([&] {
    secondStarted.set_value();
    firstStarted.get_future().wait();
  });
  queue.waitUntilIdle();
}

}  // namespace
}  // namespace pairwell::queues
