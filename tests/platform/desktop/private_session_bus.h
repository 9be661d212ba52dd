#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pairwell::testing {

// A session bus of the test's own (dbus-daemon), that starts no services: nothing answers on it
// but what the test registers. Gone with the object.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();

  // Empty when the daemon could not be started.
  const QString& address() const { return address_; }

 private:
  QTemporaryDir folder_;
  QProcess daemon_;
  QString address_;
};

}  // namespace pairwell::testing
