/*
 * Tests how RunProgress turns worker reports into main-queue hops on a recording view, using a
 * clock that the test moves. Reports that arrive while a hop is waiting are merged into that hop,
 * and only the latest report is shown. The bar stays hidden until half a second has passed since
 * the start. Once shown, it follows every hop. end hides the bar only if it was shown, and later
 * reports show nothing.
 */
#include "ui/run_progress.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/recording_import_view.h"

namespace pairwell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

class RunProgressTest : public ::testing::Test {
 protected:
  std::vector<std::string> log;
  RecordingImportView view{log};
  RecordingQueue mainQueue{"main", log};
  std::chrono::steady_clock::time_point now{};
  // The clock reads the fixture's `now`, so moving `now` changes what the run sees at its next
  // hop.
  std::shared_ptr<RunProgress> run = RunProgress::start(view, mainQueue, [this] { return now; });
  ProgressHandler report = run->handler();
};

TEST_F(RunProgressTest, QuickRunShowsNoBarAndLongRunShowsTheLatestReport) {
  report({ProgressStep::unpacking, 10, 100});
  now += 499ms;
  mainQueue.drain();
  // At 499ms the hop runs but logs no progress, so the bar stays hidden.
  EXPECT_THAT(log, ElementsAre("main.async", "main.run")) << "not yet half a second";

  log.clear();
  report({ProgressStep::unpacking, 20, 100});
  report({ProgressStep::unpacking, 30, 100});
  report({ProgressStep::reading, 1, 4});
  now += 1ms;
  mainQueue.drain();
  // Three reports made before the drain share one hop, and only the last one is shown. The clock
  // now reads 500ms, which meets the threshold.
  EXPECT_THAT(log, ElementsAre("main.async", "main.run", "progress reading 1/4"))
      << "reports made while a hop waits ride on it";

  // Once shown, the bar follows every hop, however little time has passed.
  log.clear();
  report({ProgressStep::writing, 5, 50});
  mainQueue.drain();
  EXPECT_THAT(log, ElementsAre("main.async", "main.run", "progress writing 5/50"));
}

TEST_F(RunProgressTest, EndHidesTheBarItShowedAndSilencesLaterReports) {
  now += 1s;
  report({ProgressStep::writing, 1, 2});
  mainQueue.drain();
  report({ProgressStep::writing, 2, 2});

  log.clear();
  run->end();
  mainQueue.drain();
  // "progress hidden" is logged during end itself, before the leftover hop runs, and that hop then
  // shows nothing.
  EXPECT_THAT(log, ElementsAre("progress hidden", "main.run"));
  EXPECT_EQ(view.progress, std::nullopt);
}

TEST_F(RunProgressTest, EndOfARunThatShowedNothingLeavesTheBarAlone) {
  report({ProgressStep::unpacking, 1, 2});
  run->end();
  log.clear();
  mainQueue.drain();
  // Only the leftover hop runs. No hide is logged because no bar was ever shown.
  EXPECT_THAT(log, ElementsAre("main.run"));
}

TEST_F(RunProgressTest, ReportsFromManyThreadsMakeFewHops) {
  now += 1s;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([this, t] {
      for (std::uint64_t i = 1; i <= 1000; ++i) {
        report({ProgressStep::unpacking, i, 1000 + static_cast<std::uint64_t>(t)});
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  // The 4000 reports from four threads leave just one pending hop. Each thread's last report has
  // done 1000, so the shown value is 1000 whichever thread finished last.
  EXPECT_EQ(mainQueue.pendingCount(), 1u);
  mainQueue.drain();
  ASSERT_TRUE(view.progress.has_value());
  EXPECT_EQ(view.progress->done, 1000u);
}

}  // namespace
}  // namespace pairwell::testing
