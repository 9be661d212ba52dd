#pragma once

#include <vector>

#include <QMimeData>

#include "base/file_location.h"

namespace pairwell {

// Where files are handed to other programs.
enum class FilesHandedOver {
  drag,       // dropped on another window: "text/uri-list"
  clipboard,  // pasted in a file manager: "text/uri-list" and GNOME's
              // "x-special/gnome-copied-files"
};

// `files` as other programs take them: file URIs written as GLib writes them (see fileUri), so a
// name that is not UTF-8 keeps its bytes, in "text/uri-list" (QMimeData::setUrls); on the
// clipboard also "x-special/gnome-copied-files", "copy" and the URIs, one a line, which file
// managers read as files copied. The caller owns the result.
QMimeData* filesMimeData(const std::vector<FileLocation>& files, FilesHandedOver way);

}  // namespace pairwell
