#pragma once

#include <string>

#include "base/file_location.h"

namespace pairwell::desktop {

enum class FolderOpened { no, yes };

// The program itself as the desktop knows it, so that it is never the one asked to open what it
// offers: its desktop entry's id ("com.korvald.pairwell.desktop") and its executable's file name.
struct ThisProgram {
  std::string desktopId;
  std::string executableName;
};

// Opens `folder` with the desktop's default application for folders (inode/directory), as the
// freedesktop MIME associations name it: the mimeapps.list files, then the desktop entries that
// take folders. No, with nothing started, when there is no such application, when it is
// `program` (by desktop id or by the executable its entry runs), or when it cannot be started.
// Returns once the application has been started, not when it shows the folder.
FolderOpened openWithDefaultFolderApplication(const FileLocation& folder,
                                              const ThisProgram& program);

}  // namespace pairwell::desktop
