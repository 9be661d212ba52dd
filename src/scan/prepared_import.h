#pragma once

#include <memory>
#include <vector>

#include "base/file_location.h"
#include "base/private_folder.h"
#include "scan/live_photo_pair.h"

namespace pairwell {

// The result of a scan. Whoever receives it owns `temporaryDirectories` and calls `cleanUp` once
// the pairs' files are no longer needed. Copies share the folders' locks, so the folders stay
// locked against other runs' clean-up until `cleanUp`, or until the last copy is gone, also when
// a copy travels to another thread.
struct PreparedImport {
  std::vector<LivePhotoPair> pairs;
  // One extraction folder per ZIP archive among the inputs, in input order.
  std::vector<FileLocation> temporaryDirectories;
  // The locks held on `temporaryDirectories`.
  std::vector<std::shared_ptr<LockedFolder>> folderLocks = {};

  // Removes every folder of `temporaryDirectories` with its contents, then lifts their locks.
  // Failures are ignored, so calling it again is harmless.
  void cleanUp() const noexcept;
};

}  // namespace pairwell
