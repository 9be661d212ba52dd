#pragma once

#include <optional>
#include <vector>

#include "platform/toolkit/dragging.h"

namespace pairwell::toolkit::recording {

// A drag for tests, carrying the objects its pasteboard answers with (or no answer).
class RecordingDraggingInfo : public DraggingInfo, private Pasteboard {
 public:
  explicit RecordingDraggingInfo(std::optional<std::vector<PasteboardObject>> objects)
      : objects_(std::move(objects)) {}

  // A drag of these file locations.
  static RecordingDraggingInfo ofFiles(const std::vector<FileURL>& urls) {
    std::vector<PasteboardObject> objects;
    for (const FileURL& url : urls) {
      objects.push_back(PasteboardObject{url});
    }
    return RecordingDraggingInfo(std::move(objects));
  }

  const Pasteboard& draggingPasteboard() const override { return *this; }

 private:
  std::optional<std::vector<PasteboardObject>> readObjectsForClasses(
      const std::vector<PasteboardClass>&) const override {
    return objects_;
  }

  std::optional<std::vector<PasteboardObject>> objects_;
};

}  // namespace pairwell::toolkit::recording
