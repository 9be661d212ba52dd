#pragma once

#include <atomic>
#include <thread>

#include "scan/cancellation.h"
#include "scan/unique_fd.h"

namespace pairwell {

// Turns SIGINT, SIGTERM and SIGHUP into a request on `cancellation`, so a headless run stops at
// its next check, removes what it made and exits with 128 + the signal's number, as shells expect.
//
// Make it on the main thread before any other thread starts: the signals are blocked in the
// calling thread, every thread started afterwards inherits that, and one watcher thread of its own
// takes them. The destructor stops the watcher and unblocks the signals.
class StopSignals {
 public:
  explicit StopSignals(Cancellation& cancellation);
  ~StopSignals();

  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal received, or 0.
  int received() const { return received_.load(); }
  // 128 + received(), or `otherwise` when no stop signal has come.
  int exitStatus(int otherwise) const;

 private:
  void watch();

  Cancellation& cancellation_;
  std::atomic<int> received_{0};
  UniqueFd signals_;
  UniqueFd wakeUp_;
  std::thread watcher_;
};

}  // namespace pairwell
