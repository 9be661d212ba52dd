/*
 * Tests QtMainQueue. async only enqueues, from any thread. Tasks run on the main thread in
 * submission order when Qt processes events, or at once through runPending. Tasks still queued
 * when the queue is destroyed are dropped.
 */
#include "platform/queues/qt_main_queue.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace pairwell::queues {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(QtMainQueueTest, RunsTasksLaterOnTheMainThreadInOrder) {
  QtMainQueue queue;
  std::vector<int> ran;
  std::atomic<bool> wrongThread = false;
  const std::thread::id mainThread = std::this_thread::get_id();
  auto task = [&](int number) {
    return [&, number] {
      wrongThread = wrongThread || std::this_thread::get_id() != mainThread;
      ran.push_back(number);
    };
  };

  queue.async(task(1));
  std::thread worker([&] { queue.async(task(2)); });
  worker.join();
  queue.async([&] {
    ran.push_back(3);
    // Task 4 is submitted from inside task 3 and still runs in the same processEvents call, after
    // 3.
    queue.async(task(4));
  });
  EXPECT_THAT(ran, IsEmpty()) << "a task never runs inside async";

  QCoreApplication::processEvents();
  EXPECT_THAT(ran, ElementsAre(1, 2, 3, 4));
  EXPECT_FALSE(wrongThread);
}

TEST(QtMainQueueTest, RunPendingRunsWhatWaitsWithoutTheEventLoopAndSurvivesAThrow) {
  QtMainQueue queue;
  std::vector<int> ran;
  queue.async([] { throw std::runtime_error("abandoned"); });
  queue.async([&] { ran.push_back(1); });

  // The count of 2 includes the task that threw; its exception did not stop the next one.
  EXPECT_EQ(queue.runPending(), 2u);
  EXPECT_THAT(ran, ElementsAre(1));
  QCoreApplication::processEvents();
  EXPECT_THAT(ran, ElementsAre(1)) << "nothing runs twice";
}

TEST(QtMainQueueTest, TasksLeftAtTheEndAreDroppedEvenWhenTheirDestructionSubmitsMore) {
  int ran = 0;
  auto queue = std::make_unique<QtMainQueue>();
  // Submits another task when destroyed, as a delivery that was never made does.
  struct SubmitsOnDestruction {
    QtMainQueue* queue;
    int* ran;
    std::shared_ptr<int> once = std::make_shared<int>();
    ~SubmitsOnDestruction() {
      // Only the last live copy has a use_count of 1, and a moved-from copy has 0. So however
      // often the lambda is copied or moved, only one destructor submits.
      if (once.use_count() == 1) {
        queue->async([ran = ran] { ++*ran; });
      }
    }
  };
  queue->async([holder = SubmitsOnDestruction{queue.get(), &ran}] {});
  // The queue is destroyed while the task is pending, and destroying that task submits another.
  // `ran` staying 0 shows that neither task runs afterwards.
  queue.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace pairwell::queues
