#include "scan/media_kind.h"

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

}  // namespace pairwell
