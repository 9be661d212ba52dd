#include "entry/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pairwell {
namespace {

sigset_t stopSignalSet() {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, SIGINT);
  ::sigaddset(&set, SIGTERM);
  ::sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

StopSignals::StopSignals(Cancellation& cancellation) : cancellation_(cancellation) {
  sigset_t set = stopSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signals_ = UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC));
  wakeUp_ = UniqueFd(::eventfd(0, EFD_CLOEXEC));
  if (!signals_.valid() || !wakeUp_.valid()) {
    int error = errno;
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    throw std::system_error(error, std::generic_category(), "signalfd");
  }
  watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals() {
  std::uint64_t one = 1;
  static_cast<void>(::write(wakeUp_.get(), &one, sizeof one));
  watcher_.join();
  sigset_t set = stopSignalSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int StopSignals::exitStatus(int otherwise) const {
  int signal = received();
  return signal == 0 ? otherwise : 128 + signal;
}

void StopSignals::watch() {
  pollfd watched[2] = {{signals_.get(), POLLIN, 0}, {wakeUp_.get(), POLLIN, 0}};
  while (true) {
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (watched[1].revents != 0) {
      return;
    }
    signalfd_siginfo info{};
    if (::read(signals_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      int expected = 0;
      received_.compare_exchange_strong(expected, static_cast<int>(info.ssi_signo));
      cancellation_.request();
    }
  }
}

}  // namespace pairwell
