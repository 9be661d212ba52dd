#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;
class QLockFile;

namespace pairwell {

// Where this user's window on this display takes open-files requests from later starts of the
// program: a socket in the user's runtime folder ($XDG_RUNTIME_DIR), or in a folder of the user's
// own in the temporary folder when there is none. Empty when no folder that only this user can
// reach could be had.
QString openFilesChannelPath();

enum class StartRole { showWindow, handedOver };

// What a later start asks the running program for.
enum class WindowRequest {
  openFiles,    // import the paths (none: just show the import window)
  showLibrary,  // show the library window with the Live Photos whose stills are the paths selected
};

// Decides whether this start of the program shows the window, or hands `request` with `paths`
// (absolute, as bytes) to the window already shown. The first start takes `windowLock` and shows
// the window; a later one hands its paths over `channel` and waits until the window has taken them.
// A start that meets a window still starting up waits for it, at most `patience`; after that it
// shows a window of its own.
StartRole claimWindowOrHandOver(QLockFile& windowLock, const QString& channel,
                                const std::vector<std::string>& paths,
                                std::chrono::milliseconds patience = std::chrono::seconds(5),
                                WindowRequest request = WindowRequest::openFiles);

// Hands `paths` to the window listening on `channel`, if one of this user's does; true once it
// has taken them, false when none answered within `timeout`.
bool handOverToRunningWindow(const QString& channel, const std::vector<std::string>& paths,
                             std::chrono::milliseconds timeout,
                             WindowRequest request = WindowRequest::openFiles);

// Takes open-files requests from later starts, for the window's life. Connections from other
// users' processes are dropped unheard, as are requests that do not arrive whole within
// `requestDeadline` or that grow past 16 MiB.
class OpenFilesServer : public QObject {
  Q_OBJECT

 public:
  explicit OpenFilesServer(std::chrono::milliseconds requestDeadline = std::chrono::seconds(5),
                           QObject* parent = nullptr);

  // Listens on `channel`, which only this user can reach, replacing a socket left behind by a
  // window that is gone: call it only while holding the window lock. False when that fails.
  bool listen(const QString& channel);
  void close();

 signals:
  // Every request, in arrival order: its paths as bytes, in the order given.
  void openFilesRequested(std::vector<std::string> paths);
  void libraryRequested(std::vector<std::string> photos);

 private:
  void takeConnections();
  void readRequest(QLocalSocket* socket);

  std::chrono::milliseconds requestDeadline_;
  QLocalServer server_;
};

}  // namespace pairwell
