/*
 * Removes the scan's extraction folders first and lifts their locks afterwards, so each folder
 * stays locked until its removal has been tried.
 */
#include "scan/prepared_import.h"

#include "base/file_removal.h"

namespace pairwell {

void PreparedImport::cleanUp() const noexcept {
  for (const FileLocation& folder : temporaryDirectories) {
    removeItemIgnoringFailure(folder);
  }
  for (const std::shared_ptr<LockedFolder>& lock : folderLocks) {
    if (lock) {
      lock->release();
    }
  }
}

}  // namespace pairwell
