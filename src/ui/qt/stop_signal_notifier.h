#pragma once

#include <csignal>

#include <QObject>

#include "scan/unique_fd.h"

namespace pairwell {

// Turns SIGINT, SIGTERM and SIGHUP into the stopRequested signal on the main thread, so the
// window can end its runs and quit as if it had been closed. The handler only writes the signal's
// number to a socket pair that the event loop watches, which is all a signal handler may safely do.
// At most one may exist at a time; make it on the main thread.
class StopSignalNotifier : public QObject {
  Q_OBJECT

 public:
  explicit StopSignalNotifier(QObject* parent = nullptr);
  // Puts the earlier handlers back.
  ~StopSignalNotifier() override;

  // From now on a stop signal ends the process at once, as if nobody had caught it: for a user
  // who asks again while the program is already cleaning up.
  void restoreDefaults();

  // 128 + the first stop signal received, or `otherwise` when none has come.
  int exitStatus(int otherwise) const { return received_ == 0 ? otherwise : 128 + received_; }

 signals:
  void stopRequested(int signal);

 private:
  static void handle(int signal);
  void readSignal();

  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  struct sigaction previous_[3]{};
  bool restored_ = false;
  int received_ = 0;
};

}  // namespace pairwell
