#pragma once

#include <vector>

#include "scan/file_location.h"

namespace pairwell {

class DropZoneView;

// Learns about drops on a DropZoneView. The view holds its delegate weakly.
class DropZoneDelegate {
 public:
  virtual ~DropZoneDelegate() = default;
  // `received`: the dropped file locations in the drag's order; never empty. Main thread.
  virtual void dropZone(DropZoneView& view, const std::vector<FileLocation>& received) = 0;
};

}  // namespace pairwell
