/*
 * Tests StopSignalNotifier: while one lives, SIGINT, SIGTERM and SIGHUP are caught, reported later
 * on the main thread through stopRequested, and turned into a 128-plus-signal exit status; when it
 * is destroyed the earlier handlers come back.
 */
#include "ui/qt/stop_signal_notifier.h"

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace pairwell {
namespace {

using ::testing::ElementsAre;

TEST(StopSignalNotifierTest, EachStopSignalIsReportedOnceOnTheMainThread) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::vector<int> reported;
    {
      // A fresh notifier for each signal; leaving the scope restores the handlers before the next
      // round.
      StopSignalNotifier notifier;
      QObject::connect(&notifier, &StopSignalNotifier::stopRequested,
                       [&reported](int received) { reported.push_back(received); });
      // raise runs the handler synchronously on this thread, so this checks that the handler
      // itself emits nothing.
      std::raise(signal);
      EXPECT_TRUE(reported.empty()) << "never inside the handler";
      // A second signal before the event loop runs is not reported: only the first arrives, and it
      // alone sets the status.
      std::raise(SIGTERM);
      QCoreApplication::processEvents();
      EXPECT_THAT(reported, ElementsAre(signal));
      // For SIGINT this is 128 + SIGINT; the 0 passed in does not win once a signal has arrived.
      EXPECT_EQ(notifier.exitStatus(0), 128 + signal);
    }
  }
}

TEST(StopSignalNotifierTest, PutsTheEarlierHandlerBackAndWithoutASignalKeepsTheStatus) {
  // SIGHUP is ignored first, so restoring can be told apart from resetting to the default action.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGHUP, &ignore, &before);
  {
    StopSignalNotifier notifier;
    // With no signal received, exitStatus returns the status it is given.
    EXPECT_EQ(notifier.exitStatus(0), 0);
  }
  struct sigaction after {};
  ::sigaction(SIGHUP, nullptr, &after);
  // Destroying the notifier brought the ignore setting back; the test then restores the handler it
  // found.
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  ::sigaction(SIGHUP, &before, nullptr);
}

}  // namespace
}  // namespace pairwell
