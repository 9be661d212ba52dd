#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "export/opened_file.h"

namespace Exiv2 {
class Image;
}

namespace pairwell::exporting {

// The metadata of a JPEG in memory, read and written through exiv2. This is the one place where
// exiv2 is called: its failures become Errors naming `source` here, and exiv2 prints nothing.
class JpegMetadata {
 public:
  // Reads the metadata of `jpeg`, which must outlive this object. Throws Error naming `source` when
  // it is no JPEG exiv2 can read.
  JpegMetadata(std::string_view jpeg, const OpenedFile& source);
  ~JpegMetadata();
  JpegMetadata(const JpegMetadata&) = delete;
  JpegMetadata& operator=(const JpegMetadata&) = delete;

  // The Exif orientation, 1 to 8: how the stored pixels are to be turned to be shown. 1 when there
  // is none, or one out of that range.
  int orientation() const;

  // Takes the Exif of `tiff`, a TIFF header and what follows it, in place of its own. False, and
  // nothing taken, when exiv2 cannot read it.
  bool takeExif(std::span<const std::uint8_t> tiff);
  // Takes the colour profile `profile` (an ICC profile), unless it is no whole profile.
  void takeIccProfile(std::span<const std::uint8_t> profile);
  // Takes the Exif, XMP, IPTC, comment and colour profile of `other`, in place of its own.
  void takeMetadataOf(JpegMetadata& other);

  // Records that the pixels are stored upright at `width` x `height`: orientation 1, in the Exif
  // and in the XMP when it says one, and the Exif's pixel dimensions when it gives them.
  void markUpright(int width, int height);

  // Describes the file, in XMP, as a Motion Photo (Google's format 1.0): this JPEG first, then an
  // MP4 of `movieLength` bytes right after its end, whose frame at `presentationTimestampUs`
  // (microseconds, -1 when unknown) is the still. Replaces an earlier description.
  void describeMotionPhoto(std::uint64_t movieLength, std::int64_t presentationTimestampUs);

  // The JPEG with the metadata as it stands now, the picture's bytes untouched. Throws Error
  // naming the source when it cannot be written.
  std::string written();

 private:
  OpenedFile source_;
  std::unique_ptr<Exiv2::Image> image_;
};

}  // namespace pairwell::exporting
