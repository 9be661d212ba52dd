#include "ui/qt/open_files_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

namespace pairwell {
namespace {

using Milliseconds = std::chrono::milliseconds;

// "PWL1" or "PWL2": the first word of every request (open files, show the library), so anything
// else that connects is dropped.
constexpr quint32 openFilesMagic = 0x50574c31;
constexpr quint32 showLibraryMagic = 0x50574c32;
constexpr char takenReply = 'K';
constexpr qint64 requestLimit = 16 * 1024 * 1024;

bool isPrivateFolder(const QByteArray& path) {
  struct stat status {};
  return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

QByteArray privateFolder() {
  QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && isPrivateFolder(runtime)) {
    return runtime;
  }
  QByteArray own =
      QFile::encodeName(QDir::tempPath()) + "/pairwell-" + QByteArray::number(::geteuid());
  // Someone else's folder of that name, or one others may enter, is not used.
  ::mkdir(own.constData(), 0700);
  return isPrivateFolder(own) ? own : QByteArray();
}

// The display the window shows on, as a file name.
QByteArray displayName() {
  QByteArray display = qgetenv("WAYLAND_DISPLAY");
  if (display.isEmpty()) {
    display = qgetenv("DISPLAY");
  }
  if (display.isEmpty()) {
    display = QGuiApplication::platformName().toUtf8();
  }
  QByteArray name;
  for (char c : display.left(40)) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-';
    name += plain ? c : '_';
  }
  return name;
}

// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) ==
             0 &&
         credentials.uid == ::geteuid();
}

int milliseconds(Milliseconds duration) {
  return static_cast<int>(std::max<Milliseconds::rep>(duration.count(), 0));
}

}  // namespace

QString openFilesChannelPath() {
  QByteArray folder = privateFolder();
  if (folder.isEmpty()) {
    return {};
  }
  return QFile::decodeName(folder + "/pairwell-" + displayName() + ".socket");
}

bool handOverToRunningWindow(const QString& channel, const std::vector<std::string>& paths,
                             Milliseconds timeout, WindowRequest request) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto left = [&] {
    return milliseconds(
        std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  QLocalSocket socket;
  socket.connectToServer(channel);
  if (!socket.waitForConnected(left()) || !peerIsThisUser(socket.socketDescriptor())) {
    return false;
  }
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << (request == WindowRequest::showLibrary ? showLibraryMagic : openFilesMagic)
      << static_cast<quint32>(paths.size());
  for (const std::string& path : paths) {
    out << QByteArray::fromStdString(path);
  }
  socket.write(bytes);
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(left())) {
      return false;
    }
  }
  while (socket.bytesAvailable() == 0) {
    if (!socket.waitForReadyRead(left())) {
      return false;
    }
  }
  char reply = 0;
  return socket.getChar(&reply) && reply == takenReply;
}

StartRole claimWindowOrHandOver(QLockFile& windowLock, const QString& channel,
                                const std::vector<std::string>& paths, Milliseconds patience,
                                WindowRequest request) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // A window that has run for long is no less alive; only one whose process is gone is stale.
  windowLock.setStaleLockTime(0);
  while (true) {
    if (handOverToRunningWindow(channel, paths, std::chrono::seconds(2), request)) {
      return StartRole::handedOver;
    }
    if (windowLock.tryLock(0)) {
      return StartRole::showWindow;
    }
    // Without a lock to be had at all, or after waiting long enough, a window of its own serves
    // the user better than none.
    if (windowLock.error() != QLockFile::LockFailedError ||
        std::chrono::steady_clock::now() >= deadline) {
      return StartRole::showWindow;
    }
    std::this_thread::sleep_for(Milliseconds(50));
  }
}

OpenFilesServer::OpenFilesServer(Milliseconds requestDeadline, QObject* parent)
    : QObject(parent), requestDeadline_(requestDeadline) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &OpenFilesServer::takeConnections);
}

bool OpenFilesServer::listen(const QString& channel) {
  QLocalServer::removeServer(channel);
  return server_.listen(channel);
}

void OpenFilesServer::close() {
  server_.close();
}

void OpenFilesServer::takeConnections() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      continue;
    }
    QTimer::singleShot(requestDeadline_, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
  }
}

void OpenFilesServer::readRequest(QLocalSocket* socket) {
  if (socket->bytesAvailable() > requestLimit) {
    socket->abort();
    return;
  }
  QDataStream in(socket);
  in.setVersion(QDataStream::Qt_6_0);
  in.startTransaction();
  quint32 magic = 0;
  quint32 count = 0;
  in >> magic >> count;
  if (in.status() == QDataStream::Ok && magic != openFilesMagic && magic != showLibraryMagic) {
    socket->abort();
    return;
  }
  // Read name by name rather than as one list, so that a made-up count cannot make the window
  // reserve room for it.
  QList<QByteArray> request;
  for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
    QByteArray path;
    in >> path;
    request.append(path);
  }
  if (!in.commitTransaction()) {
    // Incomplete requests wait for the rest; broken ones end here.
    if (in.status() == QDataStream::ReadCorruptData) {
      socket->abort();
    }
    return;
  }
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(request.size()));
  for (const QByteArray& path : request) {
    paths.push_back(path.toStdString());
  }
  socket->putChar(takenReply);
  socket->disconnectFromServer();
  if (magic == showLibraryMagic) {
    emit libraryRequested(std::move(paths));
  } else {
    emit openFilesRequested(std::move(paths));
  }
}

}  // namespace pairwell
