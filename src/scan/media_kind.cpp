/*
 * Classifies file names by the case-folded extension of their name as photo, video or neither, and
 * tests a location for a ZIP archive or a name for a numbered part of a split archive.
 */
#include "scan/media_kind.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace pairwell {

MediaKind mediaKindOfName(std::string_view fileName) {
  std::string extension = caseFoldedKey(extensionOfName(fileName));
  if (extension == "jpg" || extension == "jpeg" || extension == "heic") {
    return MediaKind::photo;
  }
  if (extension == "mov") {
    return MediaKind::video;
  }
  return MediaKind::none;
}

MediaKind mediaKindOf(const FileLocation& location) {
  return mediaKindOfName(lastPathComponent(location));
}

bool isZipArchive(const FileLocation& location) {
  return caseFoldedKey(pathExtension(location)) == "zip";
}

bool isSplitZipPartName(std::string_view name) {
  std::string_view extension = extensionOfName(name);
  // The length test needs z and at least two digits, so .z01 and .Z12 pass while .z1 fails and
  // .zip fails on its second letter.
  return extension.size() >= 3 && (extension[0] == 'z' || extension[0] == 'Z') &&
         std::all_of(extension.begin() + 1, extension.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace pairwell
