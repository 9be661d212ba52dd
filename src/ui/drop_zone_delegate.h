#pragma once

#include <vector>

#include "base/file_location.h"

namespace pairwell {

// Learns about drops on the drop zone, which holds its delegate weakly.
class DropZoneDelegate {
 public:
  virtual ~DropZoneDelegate() = default;
  // `received`: the dropped file locations in the drag's order; never empty. Main thread.
  virtual void dropZone(const std::vector<FileLocation>& received) = 0;
};

}  // namespace pairwell
