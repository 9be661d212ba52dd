#include "entry/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "base/error.h"

namespace pairwell {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reaches; set while a StopSignals exists.
std::atomic<Cancellation*> target{nullptr};
std::atomic<int> pipeWriteEnd{-1};
std::atomic<int> firstSignal{0};
static_assert(std::atomic<Cancellation*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// The handlers in place before, and which signals this program catches.
struct sigaction previous[std::size(kStopSignals)];
bool caught[std::size(kStopSignals)];

void handle(int signal) {
  int savedErrno = errno;
  int expected = 0;
  firstSignal.compare_exchange_strong(expected, signal);
  if (Cancellation* cancellation = target.load()) {
    cancellation->request();
  }
  int end = pipeWriteEnd.load();
  if (end >= 0) {
    auto byte = static_cast<unsigned char>(signal);
    // A full pipe means a stop is already on its way; this one adds nothing.
    [[maybe_unused]] ssize_t written = ::write(end, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(Cancellation& cancellation) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throwSystemError(errno, "无法准备接收停止信号");
  }
  readEnd_ = UniqueFd(ends[0]);
  writeEnd_ = UniqueFd(ends[1]);
  firstSignal = 0;
  target = &cancellation;
  pipeWriteEnd = writeEnd_.get();

  struct sigaction action {};
  action.sa_handler = &handle;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls elsewhere in the program go on instead of failing.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &previous[i]);
    // Ignored by whoever started the program: the user asked not to be stopped by it.
    caught[i] = previous[i].sa_handler != SIG_IGN;
    if (caught[i]) {
      ::sigaction(kStopSignals[i], &action, nullptr);
    }
  }
  catching_ = true;
}

StopSignals::~StopSignals() {
  stopCatching();
  target = nullptr;
  pipeWriteEnd = -1;
}

int StopSignals::received() const {
  return firstSignal.load();
}

int StopSignals::exitStatus(int otherwise) const {
  int signal = received();
  return signal == 0 ? otherwise : 128 + signal;
}

void StopSignals::stopCatching() {
  if (!catching_) {
    return;
  }
  catching_ = false;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (caught[i]) {
      ::sigaction(kStopSignals[i], &previous[i], nullptr);
    }
  }
}

}  // namespace pairwell
