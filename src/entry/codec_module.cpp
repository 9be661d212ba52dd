#include <type_traits>

#include "entry/program_modules.h"
#include "export/motion_photo.h"
#include "export/still_export.h"
#include "media/capture_moment_reading.h"

// What the codecs part hands the program: the functions of the media and export libraries that
// reach libheif, libexif, FFmpeg, exiv2 and libjpeg-turbo.
extern "C" __attribute__((visibility("default"))) const pairwell::CodecEntryPoints*
pairwell_codec_entry_points() {
  static constexpr pairwell::CodecEntryPoints entryPoints{
      &pairwell::media::captureMomentOf,
      &pairwell::exporting::stillAsJpeg,
      &pairwell::exporting::motionPhoto,
  };
  return &entryPoints;
}
static_assert(
    std::is_same_v<decltype(pairwell_codec_entry_points), pairwell::CodecEntryPointsFunction>);
