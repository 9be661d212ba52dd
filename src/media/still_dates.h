#pragma once

#include <string>

namespace pairwell::media {

// What a still's Exif says about when it was taken, each tag's text as stored up to its first NUL;
// empty when the tag is missing.
struct StillDates {
  std::string dateTimeOriginal;    // DateTimeOriginal (0x9003): "2021:01:01 00:30:00"
  std::string subSecTimeOriginal;  // SubSecTimeOriginal (0x9291): "123"
  std::string offsetTimeOriginal;  // OffsetTimeOriginal (0x9011): "+09:00"

  bool operator==(const StillDates&) const = default;
};

// The dates in the Exif of the still open at `fd`, a JPEG or a HEIC file as its content shows
// (whatever its name says). Only the headers are read, with pread: the Exif block and what leads
// to it, never the picture. Nothing for a file that cannot be read, is neither, is damaged or has
// no Exif; never throws but std::bad_alloc.
StillDates readStillDates(int fd);

}  // namespace pairwell::media
