#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace pairwell::toolkit {

// A file location as the toolkit hands it over: an absolute path.
using FileURL = std::filesystem::path;

enum class DragOperation { none = 0, copy = 1 };

// The kinds of data a view can ask to be offered in drags.
enum class PasteboardType { fileURL };

// The kinds of object a pasteboard can be asked for.
enum class PasteboardClass { url };

// One object read from a pasteboard: a file URL, or something of another class.
struct PasteboardObject {
  // Absent when the object is not a file URL.
  std::optional<FileURL> url;
};

// The data carried by a drag.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // The objects of the given classes, in the pasteboard's order; nothing when it cannot answer.
  virtual std::optional<std::vector<PasteboardObject>> readObjectsForClasses(
      const std::vector<PasteboardClass>& classes) const = 0;
};

// What a drag destination learns about the drag over it.
class DraggingInfo {
 public:
  virtual ~DraggingInfo() = default;
  virtual const Pasteboard& draggingPasteboard() const = 0;
};

// A view that drags are offered to; see View::registerForDraggedTypes.
class DraggingDestination {
 public:
  virtual ~DraggingDestination() = default;
  // A drag has entered; returns the operation offered to the drag source.
  virtual DragOperation draggingEntered(const DraggingInfo& sender) = 0;
  // The drag has left without dropping (or was cancelled); `sender` may be null.
  virtual void draggingExited(const DraggingInfo* sender) = 0;
  // The drag was dropped; returns whether the drop was accepted.
  virtual bool performDragOperation(const DraggingInfo& sender) = 0;
};

}  // namespace pairwell::toolkit
