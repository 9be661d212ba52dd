/*
 * Carries stop signals to the event loop through a nonblocking socket pair. handle writes each
 * signal's number as one byte to the write end, which is published in a global atomic, and
 * readSignal reads them on the main thread and emits stopRequested for the first signal only. The
 * earlier handlers are saved and put back on destruction, unless restoreDefaults has already set
 * the default action.
 */
#include "ui/qt/stop_signal_notifier.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include <QSocketNotifier>

namespace pairwell {
namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Where the handler writes; -1 while no notifier exists.
std::atomic<int> signalWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

StopSignalNotifier::StopSignalNotifier(QObject* parent) : QObject(parent) {
  int ends[2];
  // Nonblocking, so the handler's write never stalls and the reading loop ends once the pair is
  // empty.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
    throw std::system_error(errno, std::generic_category(), "socketpair");
  }
  readEnd_ = UniqueFd(ends[0]);
  writeEnd_ = UniqueFd(ends[1]);
  auto* notifier = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &StopSignalNotifier::readSignal);
  // Published before the handlers are installed, so any signal caught from then on finds a valid
  // descriptor.
  signalWriteEnd = writeEnd_.get();

  struct sigaction action {};
  action.sa_handler = &StopSignalNotifier::handle;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls elsewhere in the program go on instead of failing.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(stopSignals); ++i) {
    ::sigaction(stopSignals[i], &action, &previous_[i]);
  }
}

StopSignalNotifier::~StopSignalNotifier() {
  if (!restored_) {
    for (std::size_t i = 0; i < std::size(stopSignals); ++i) {
      ::sigaction(stopSignals[i], &previous_[i], nullptr);
    }
  }
  signalWriteEnd = -1;
}

void StopSignalNotifier::restoreDefaults() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : stopSignals) {
    ::sigaction(signal, &action, nullptr);
  }
  restored_ = true;
}

void StopSignalNotifier::handle(int signal) {
  // write may change errno, and the interrupted code must still see its own value.
  int savedErrno = errno;
  int end = signalWriteEnd.load();
  if (end >= 0) {
    auto byte = static_cast<unsigned char>(signal);
    // A full pipe means a stop is already on its way; this one adds nothing.
    [[maybe_unused]] ssize_t written = ::write(end, &byte, 1);
  }
  errno = savedErrno;
}

void StopSignalNotifier::readSignal() {
  unsigned char byte = 0;
  // Drains every queued byte, so one activation covers signals that arrived together; any signal
  // after the first is read and dropped.
  while (::read(readEnd_.get(), &byte, 1) == 1) {
    if (received_ == 0) {
      received_ = byte;
      emit stopRequested(byte);
    }
  }
}

}  // namespace pairwell
