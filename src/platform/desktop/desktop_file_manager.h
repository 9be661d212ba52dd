#pragma once

#include <functional>
#include <vector>

#include <QDBusConnection>
#include <QObject>

#include "platform/desktop/default_folder_application.h"
#include "platform/desktop/file_manager.h"

namespace pairwell::desktop {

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

}  // namespace pairwell::desktop
