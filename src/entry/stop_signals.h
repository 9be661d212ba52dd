#pragma once

#include "base/cancellation.h"
#include "base/unique_fd.h"

namespace pairwell {

// The program's one owner of the stop signals SIGINT, SIGTERM and SIGHUP, in every mode. The
// first one that arrives requests `cancellation`, so a run stops at its next check and removes
// what it made, and the program exits with 128 + the signal's number, as shells expect. A signal
// the program was started with ignored (as under nohup, or by a shell for a background job)
// stays ignored.
//
// The handler only stores the signal, requests the cancellation and writes a byte to a pipe that
// an event loop may watch, which is all a signal handler may safely do. At most one may exist at
// a time.
class StopSignals {
 public:
  explicit StopSignals(Cancellation& cancellation);
  // Puts the earlier handlers back.
  ~StopSignals();

  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The first stop signal received, or 0.
  int received() const;
  // 128 + received(), or `otherwise` when no stop signal has come.
  int exitStatus(int otherwise) const;
  // Becomes readable once a stop signal has come; read it empty before waiting on it again.
  int notificationFd() const { return readEnd_.get(); }

  // From now on the stop signals do what they did before the program caught them: a user who
  // asks again while the program is already cleaning up ends it at once.
  void stopCatching();

 private:
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  bool catching_ = false;
};

}  // namespace pairwell
