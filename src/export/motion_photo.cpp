/*
 * Converts the movie first, so its exact length and still time can go into the still's XMP. The
 * MP4 is then appended straight after the rewritten JPEG.
 */
#include "export/motion_photo.h"

#include "export/jpeg_metadata.h"
#include "export/movie_export.h"
#include "export/still_export.h"

namespace pairwell::exporting {

std::string motionPhoto(const OpenedFile& still, const OpenedFile& movie) {
  Mp4Movie mp4 = movieAsMp4(movie);
  std::string jpeg = stillAsJpeg(still);
  JpegMetadata metadata(jpeg, still);
  metadata.describeMotionPhoto(mp4.bytes.size(), mp4.stillTimeUs);
  std::string photo = metadata.written();
  photo += mp4.bytes;
  return photo;
}

}  // namespace pairwell::exporting
