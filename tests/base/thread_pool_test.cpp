#include "base/thread_pool.h"

#include "base/worker_tasks.h"
#include "support/manual_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pairwell {
namespace {

TEST(ThreadPoolTest, RunsEveryTaskOnAWorkerThread) {
  std::atomic<int> ran = 0;
  std::atomic<int> onCaller = 0;
  const std::thread::id caller = std::this_thread::get_id();
  {
    ThreadPool pool(2);
    std::vector<std::thread> submitters;
    for (int s = 0; s < 4; ++s) {
      submitters.emplace_back([&] {
        for (int i = 0; i < 250; ++i) {
          pool.async([&] {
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

TEST(ThreadPoolTest, ShutdownRunsTasksThatTasksSubmitWhileItWaits) {
  std::atomic<int> depth = 0;
  std::function<void()> next;
  {
    ThreadPool pool(1);
    next = [&] {
      if (++depth < 50) {
        pool.async(next);
      }
    };
    pool.async(next);
  }
  EXPECT_EQ(depth, 50);
}

TEST(ThreadPoolTest, AThrowingTaskDoesNotStopTheOthers) {
  std::atomic<int> ran = 0;
  ThreadPool pool(1);
  pool.async([] { throw std::runtime_error("broken task"); });
  pool.async([&] { ++ran; });
  pool.waitUntilIdle();
  EXPECT_EQ(ran, 1);
}

TEST(ThreadPoolTest, TwoWorkersRunTwoTasksAtOnce) {
  ThreadPool pool(2);
  std::promise<void> firstStarted;
  std::promise<void> secondStarted;
  std::shared_future<void> first = firstStarted.get_future().share();
  std::shared_future<void> second = secondStarted.get_future().share();
  std::atomic<bool> sawEachOther = true;
  // Each waits a while for the other: both see the other only if they run at the same time.
  pool.async([&, second] {
    firstStarted.set_value();
    if (second.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
      sawEachOther = false;
    }
  });
  pool.async([&, first] {
    secondStarted.set_value();
    if (first.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
      sawEachOther = false;
    }
  });
  pool.waitUntilIdle();
  EXPECT_TRUE(sawEachOther);
}

TEST(ThreadPoolTest, AJobNoWorkerHasTakenRunsOnTheThreadThatWaitsForIt) {
  ThreadPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> occupied;
  // The only worker is busy until the job below has run.
  pool.async([&occupied, released] {
    occupied.set_value();
    released.wait();
  });
  occupied.get_future().wait();

  std::thread::id ranOn;
  std::shared_ptr<ThreadPool::Job> job = pool.submit([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_FALSE(job->done());
  job->wait();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_FALSE(job->runHereIfWaiting()) << "a job runs once";
  release.set_value();
}

TEST(ThreadPoolTest, WaitingForAJobPassesOnWhatItThrew) {
  ThreadPool pool(1);
  std::shared_ptr<ThreadPool::Job> job = pool.submit([] { throw std::runtime_error("broken"); });
  EXPECT_THROW(job->wait(), std::runtime_error);
}

// A decode that cannot be interrupted, held until the test lets it go.
struct HeldDecode {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();

  Task task() {
    return [this] {
      started.set_value();
      released.wait();
    };
  }
};

TEST(ThreadPoolTest, TheEndWaitsForEverythingButWhatMayBeAbandoned) {
  // Before the pool, which waits for the decode when it goes.
  HeldDecode decode;
  ThreadPool pool(1);
  pool.async(decode.task(), ThreadPool::AtExit::mayAbandon);
  decode.started.get_future().wait();
  std::atomic<bool> written = false;
  std::atomic<bool> decodedAnother = false;
  auto capture = std::make_shared<int>(0);
  std::weak_ptr<int> captured = capture;
  // Both wait behind the decode that holds the only worker.
  pool.async([&, capture = std::move(capture)] { decodedAnother = true; },
             ThreadPool::AtExit::mayAbandon);
  pool.async([&] { written = true; });

  pool.beginEnding();
  // The waiting decode is dropped with what it held; a later one never runs.
  EXPECT_TRUE(captured.expired());
  pool.async([&] { decodedAnother = true; }, ThreadPool::AtExit::mayAbandon);
  std::future<bool> stillDecoding =
      std::async(std::launch::async, [&] { return pool.waitForAllButAbandonable(); });
  // The write waits for the worker like any other task.
  decode.release.set_value();
  EXPECT_FALSE(stillDecoding.get());
  EXPECT_TRUE(written);
  EXPECT_FALSE(decodedAnother);

  // A decode running when the end comes is left running; only the write is waited for.
  HeldDecode running;
  ThreadPool two(2);
  two.async(running.task(), ThreadPool::AtExit::mayAbandon);
  running.started.get_future().wait();
  written = false;
  two.async([&] { written = true; });
  EXPECT_TRUE(two.waitForAllButAbandonable());
  EXPECT_TRUE(written);
  running.release.set_value();
}

TEST(ThreadPoolTest, AnOwnerLeavesWithoutItsDecodesOnceTheProgramEnds) {
  HeldDecode decode;
  ManualQueue home;
  ThreadPool pool(2);
  {
    WorkerTasks tasks(pool);
    tasks.runThen(
        home,
        [&] {
          decode.task()();
          return 1;
        },
        [](int) { ADD_FAILURE() << "delivered"; }, ThreadPool::AtExit::mayAbandon);
    decode.started.get_future().wait();
    pool.beginEnding();
  }
  // Gone while its decode still runs.
  EXPECT_TRUE(pool.waitForAllButAbandonable());
  decode.release.set_value();
  // Its result reaches the owner's queue after the owner went, and is dropped there.
  pool.waitUntilIdle();
  EXPECT_EQ(home.pendingCount(), 1u);
  while (home.runNext()) {
  }
}

}  // namespace
}  // namespace pairwell
