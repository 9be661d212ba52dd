#pragma once

#include <string_view>

#include "base/file_location.h"

namespace pairwell {

enum class MediaKind { none, photo, video };

// What a file is by the extension of its name, in any letter case: jpg, jpeg and heic are photos,
// mov is a video.
MediaKind mediaKindOfName(std::string_view fileName);
MediaKind mediaKindOf(const FileLocation& location);

// Whether the location's extension, in any letter case, is zip.
bool isZipArchive(const FileLocation& location);

// Whether the extension of the file name `name`, in any letter case, is z and two or more digits,
// as `zip -s` names the parts of a split archive before the last (.z01, .z02 ...).
bool isSplitZipPartName(std::string_view name);

}  // namespace pairwell
