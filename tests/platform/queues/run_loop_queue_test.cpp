/*
 * Tests RunLoopQueue. Tasks queued from any thread run only on the thread that calls runUntil or
 * runPending, in submission order. runUntil reports done once its predicate holds, or timedOut
 * once the limit passes.
 */
#include "platform/queues/run_loop_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace pairwell::queues {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(RunLoopQueueTest, RunsOtherThreadsTasksOnTheLoopThreadInOrder) {
  RunLoopQueue queue;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread submitter([&] {
    for (int i = 0; i < 3; ++i) {
      queue.async([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });

  // The submitter may still be queueing while runUntil runs tasks on this thread, so the join
  // comes afterwards.
  EXPECT_EQ(queue.runUntil([&] { return order.size() == 3; }, std::chrono::seconds(10)),
            RunLoopQueue::Outcome::done);
  submitter.join();

  EXPECT_THAT(order, ElementsAre(0, 1, 2));
  for (std::thread::id thread : threads) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST(RunLoopQueueTest, TasksWaitUntilTheLoopRuns) {
  RunLoopQueue queue;
  std::vector<int> ran;
  queue.async([&] {
    ran.push_back(1);
    queue.async([&] { ran.push_back(2); });
  });
  EXPECT_THAT(ran, IsEmpty());

  // A single runPending also runs task 2, which task 1 queued during the call.
  queue.runPending();
  EXPECT_THAT(ran, ElementsAre(1, 2));
}

TEST(RunLoopQueueTest, GivesUpAfterTheTimeout) {
  RunLoopQueue queue;
  // The predicate never holds, so this returns after about 20 ms.
  EXPECT_EQ(queue.runUntil([] { return false; }, std::chrono::milliseconds(20)),
            RunLoopQueue::Outcome::timedOut);
}

}  // namespace
}  // namespace pairwell::queues
