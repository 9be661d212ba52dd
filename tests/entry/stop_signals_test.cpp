/*
 * Tests StopSignals, which catches SIGINT, SIGTERM and SIGHUP while it exists. The first stop
 * signal requests cancellation, makes the notification descriptor readable and sets the exit
 * status to 128 plus the signal. A signal that was ignored at start stays ignored. When the object
 * is destroyed or stopCatching is called, the earlier handlers are put back. The fixture saves and
 * restores the three dispositions around each test.
 */
#include "entry/stop_signals.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

namespace pairwell {
namespace {

bool readable(int fd) {
  pollfd watched{fd, POLLIN, 0};
  // A zero timeout makes poll answer at once, so it returns 1 only if data is already waiting.
  return ::poll(&watched, 1, 0) == 1;
}

TEST(StopSignalsTest, TheFirstStopSignalCancelsWakesTheLoopAndSetsTheStatus) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    Cancellation cancellation;
    StopSignals stopSignals(cancellation);
    // With no signal yet, the status passed in is returned unchanged.
    EXPECT_EQ(stopSignals.exitStatus(7), 7);
    EXPECT_FALSE(readable(stopSignals.notificationFd()));

    std::raise(signal);
    // A second signal must not replace the first one recorded.
    std::raise(SIGTERM);

    EXPECT_TRUE(cancellation.requested());
    EXPECT_TRUE(readable(stopSignals.notificationFd()));
    EXPECT_EQ(stopSignals.received(), signal) << "the first one counts";
    // For example, SIGINT (2) gives 130.
    EXPECT_EQ(stopSignals.exitStatus(0), 128 + signal);
  }
}

// The handlers in place for the stop signals, as a signal's disposition is kept across a test.
class StopSignalDispositions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      ::sigaction(kSignals[i], nullptr, &saved_[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      ::sigaction(kSignals[i], &saved_[i], nullptr);
    }
  }

  static void set(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigaction(signal, &action, nullptr);
  }
  // Returns a pointer to a handler function taking int, read without changing the disposition.
  static void (*handlerOf(int signal))(int) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
  }

  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction saved_[3]{};
};

TEST_F(StopSignalDispositions, ASignalIgnoredAtTheStartStaysIgnored) {
  // As under nohup: SIGHUP ignored by whoever started the program.
  set(SIGHUP, SIG_IGN);
  set(SIGTERM, SIG_DFL);
  Cancellation cancellation;
  {
    StopSignals stopSignals(cancellation);
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    // SIGTERM, which had the default handler, is now caught.
    EXPECT_NE(handlerOf(SIGTERM), SIG_DFL);

    std::raise(SIGHUP);
    // An ignored SIGHUP never reaches StopSignals, so nothing is cancelled.
    EXPECT_FALSE(cancellation.requested());
    EXPECT_EQ(stopSignals.exitStatus(0), 0);
  }
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL) << "the earlier handler is back";
}

TEST_F(StopSignalDispositions, AfterStopCatchingASignalDoesWhatItDidBefore) {
  set(SIGINT, SIG_IGN);
  set(SIGTERM, SIG_DFL);
  Cancellation cancellation;
  StopSignals stopSignals(cancellation);
  stopSignals.stopCatching();
  EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
  EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
}

}  // namespace
}  // namespace pairwell
