#pragma once

#include <functional>
#include <vector>

#include "base/file_location.h"

namespace pairwell::desktop {

enum class FilesShown { no, yes };

// Shows files to the user in the desktop's file manager. No Qt here: the windows' controllers use
// it.
class FileManager {
 public:
  virtual ~FileManager() = default;

  // Shows `files` (one or more; each folder's own are selected together) and returns at once.
  // `completion` runs once, on the main thread, after this call has returned: yes when a file
  // manager took them or the folder of the first was opened, no when neither could be done.
  virtual void showFiles(const std::vector<FileLocation>& files,
                         std::function<void(FilesShown)> completion) = 0;
};

}  // namespace pairwell::desktop
