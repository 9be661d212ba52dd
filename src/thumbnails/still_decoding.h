#pragma once

#include <QImage>

#include "base/file_location.h"

// Decoding a Live Photo's still: HEIC through libheif, JPEG through Qt, both the right way up.
namespace pairwell::thumbnails {

// The picture in the still `file` (HEIC by its extension, else JPEG), turned as it should be shown
// (HEIF's own rotation and mirroring, or a JPEG's Exif orientation). With `longestSide` above 0,
// a picture whose longest side is at least that and at most twice as long may come back instead:
// a HEIC's embedded thumbnail when it is big enough, or a JPEG decoded at a fraction of its size;
// 0 asks for the full picture. Throws Error when the file cannot be read or decoded.
QImage decodeStill(const FileLocation& file, int longestSide);

}  // namespace pairwell::thumbnails
