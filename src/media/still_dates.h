#pragma once

#include <optional>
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

// Where a still was taken, in degrees: north and east positive.
struct GeoPosition {
  double latitude = 0;
  double longitude = 0;

  bool operator==(const GeoPosition&) const = default;
};

// What a still's headers say about it besides when it was taken; empty or 0 where they do not
// say.
struct StillDetails {
  StillDates dates = {};
  std::string make = {};   // Make (0x010F): "Apple"
  std::string model = {};  // Model (0x0110): "iPhone 15 Pro"
  // The picture's size in pixels as its own header gives it (a JPEG's frame header, a HEIC's
  // primary image turned as it shows), not as the Exif claims.
  int width = 0;
  int height = 0;
  // From the GPS latitude and longitude and their references, when all four are there.
  std::optional<GeoPosition> position = {};

  bool operator==(const StillDetails&) const = default;
};

// The dates in the Exif of the still open at `fd`, a JPEG or a HEIC file as its content shows
// (whatever its name says). Only the headers are read, with pread: the Exif block and what leads
// to it, never the picture. Nothing for a file that cannot be read, is neither, is damaged or has
// no Exif; never throws but std::bad_alloc.
StillDates readStillDates(int fd);

// The same for the details: the Exif (as readStillDates reads it) and the picture's header. Only
// the headers are read, never the picture; the same for a file that cannot be read, and never
// throws but std::bad_alloc.
StillDetails readStillDetails(int fd);

}  // namespace pairwell::media
