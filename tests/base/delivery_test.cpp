/*
 * Tests Delivery, a copyable callable that hands its first value to a receiver as a task on a
 * queue. ManualQueue runs queued tasks only when drained, so the tests can see what was posted and
 * when; the fallback value "lost" marks a delivery whose copies all went without giving a value.
 */
#include "base/delivery.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/thread_pool.h"
#include "support/manual_queue.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DeliveryTest : public ::testing::Test {
 protected:
  Delivery<std::string> makeDelivery() {
    return Delivery<std::string>(
        main, [this](std::string value) { received.push_back(std::move(value)); },
        [] { return std::string("lost"); });
  }

  ManualQueue main;
  std::vector<std::string> received;
};

TEST_F(DeliveryTest, FirstValueArrivesOnTheQueueAndLaterOnesAreIgnored) {
  {
    Delivery<std::string> delivery = makeDelivery();
    Delivery<std::string> copy = delivery;
    delivery("first");
    copy("second");
    EXPECT_THAT(received, IsEmpty()) << "only ever as a task of the queue";
  }
  main.drain();
  EXPECT_THAT(received, ElementsAre("first"));
}

TEST_F(DeliveryTest, WorkThatNeverDeliversGetsTheFallbackOnceAllCopiesAreGone) {
  struct Row {
    const char* name;
    std::function<void(Delivery<std::string>)> work;
  };
  const Row rows[] = {
      {"dropped unrun", [](Delivery<std::string>) {}},
      {"thrown on a worker",
       [](Delivery<std::string> delivery) {
         // The copy captured by the throwing task has to be released when the pool drops that
         // task, or the fallback would never arrive.
         ThreadPool worker(1);
         worker.async([delivery] { throw std::runtime_error("lost in the worker"); });
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    received.clear();
    row.work(makeDelivery());
    main.drain();
    EXPECT_THAT(received, ElementsAre("lost"));
  }
}

TEST_F(DeliveryTest, RacingDeliveriesFromManyThreadsDeliverOnce) {
  {
    Delivery<std::string> delivery = makeDelivery();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([delivery, i] { delivery("from " + std::to_string(i)); });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  // drain counts the tasks it ran, so 1 shows that only one of the eight racing calls posted a
  // task at all.
  EXPECT_EQ(main.drain(), 1u);
  EXPECT_EQ(received.size(), 1u);
}

}  // namespace
}  // namespace pairwell
