#pragma once

#include <functional>
#include <vector>

#include <QDBusConnection>
#include <QObject>

#include "base/file_location.h"
#include "platform/desktop/default_folder_application.h"

namespace pairwell::desktop {

enum class FilesShown { no, yes };

// Shows files to the user in the desktop's file manager.
class FileManager {
 public:
  virtual ~FileManager() = default;

  // Shows `files` (one or more; each folder's own are selected together) and returns at once.
  // `completion` runs once, on the main thread, after this call has returned: yes when a file
  // manager took them or the folder of the first was opened, no when neither could be done.
  virtual void showFiles(const std::vector<FileLocation>& files,
                         std::function<void(FilesShown)> completion) = 0;
};

// The desktop's file manager: org.freedesktop.FileManager1.ShowItems on a session bus, which
// opens the folders with the files selected. When no file manager answers there, the folder of
// the first file is opened with the desktop's default application for folders, never with this
// program; a folder that is gone is not offered to either.
class DesktopFileManager : public QObject, public FileManager {
  Q_OBJECT

 public:
  // Opens a folder when the bus has no file manager.
  using FolderOpener = std::function<FolderOpened(const FileLocation& folder)>;

  DesktopFileManager(QDBusConnection bus, FolderOpener openFolder, QObject* parent = nullptr);

  void showFiles(const std::vector<FileLocation>& files,
                 std::function<void(FilesShown)> completion) override;

 private:
  void openFolderInstead(const FileLocation& folder, const std::function<void(FilesShown)>& done);

  QDBusConnection bus_;
  FolderOpener openFolder_;
};

// The file:// URI of `location`, from the bytes of its path (percent-encoded where needed).
QString fileUri(const FileLocation& location);

}  // namespace pairwell::desktop
