/*
 * Shows files by calling ShowItems on the FileManager1 D-Bus service with each file's URI, and
 * falls back to the injected folder opener on the first file's parent when the bus is disconnected
 * or the call fails. Every outcome goes through one `done` wrapper that queues the completion on
 * this object's thread, so the caller always hears back later, even on an immediate failure. The
 * watcher is parented to this object and deletes itself once the answer has arrived.
 */
#include "platform/desktop/desktop_file_manager.h"

#include <system_error>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>

#include "base/percent_encoding.h"

namespace pairwell::desktop {

DesktopFileManager::DesktopFileManager(QDBusConnection bus, FolderOpener openFolder,
                                       QObject* parent)
    : QObject(parent), bus_(std::move(bus)), openFolder_(std::move(openFolder)) {}

void DesktopFileManager::showFiles(const std::vector<FileLocation>& files,
                                   std::function<void(FilesShown)> completion) {
  auto done = [this, completion = std::move(completion)](FilesShown shown) {
    // Always after showFiles has returned, as the D-Bus answer is.
    QMetaObject::invokeMethod(
        this, [completion, shown] { completion(shown); }, Qt::QueuedConnection);
  };
  std::error_code error;
  // Only the first file's parent is checked; an empty list, or a path with no parent, gives an
  // empty folder and so a no.
  FileLocation folder = files.empty() ? FileLocation() : files.front().parent_path();
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
    done(FilesShown::no);
    return;
  }
  if (!bus_.isConnected()) {
    openFolderInstead(folder, done);
    return;
  }
  QStringList uris;
  for (const FileLocation& file : files) {
    uris.append(QString::fromStdString(fileUri(file.native())));
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // No startup notification id: the file manager's window comes up as it would from a click.
  call << uris << QString();
  // Asynchronous: a file manager that the bus has to start first keeps the window responsive.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // `folder` and `done` are captured by value, since showFiles has already returned by the time
  // the answer comes.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, folder, done](QDBusPendingCallWatcher* answer) {
            answer->deleteLater();
            if (answer->isError()) {
              openFolderInstead(folder, done);
            } else {
              done(FilesShown::yes);
            }
          });
}

void DesktopFileManager::openFolderInstead(const FileLocation& folder,
                                           const std::function<void(FilesShown)>& done) {
  done(openFolder_(folder) == FolderOpened::yes ? FilesShown::yes : FilesShown::no);
}

}  // namespace pairwell::desktop
