#pragma once

#include <vector>

#include "scan/file_location.h"
#include "scan/live_photo_pair.h"

namespace pairwell {

// The result of a scan. Whoever receives it owns `temporaryDirectories` and calls `cleanUp` once
// the pairs' files are no longer needed.
struct PreparedImport {
  std::vector<LivePhotoPair> pairs;
  // One extraction folder per ZIP archive among the inputs, in input order.
  std::vector<FileLocation> temporaryDirectories;

  // Removes every folder of `temporaryDirectories` with its contents. Failures are ignored, so
  // calling it again is harmless.
  void cleanUp() const noexcept;
};

}  // namespace pairwell
