/*
 * Turns a JPEG still upright as its Exif orientation says. uprightJpeg returns the bytes unchanged
 * for orientation 1. Otherwise it tries a lossless turn first, and if that fails it decodes the
 * picture, turns it with turnedUpright and encodes it again. Either way markedUpright then
 * rewrites the metadata to say upright, with the turned picture's dimensions.
 */
#include "export/jpeg_turning.h"

#include <cstring>
#include <utility>

#include "export/conversion_failure.h"
#include "export/jpeg_metadata.h"

namespace pairwell::exporting {
namespace {

// Whether the orientation turns the picture a quarter, so its width and height trade places.
bool swapsSides(int orientation) {
  // Orientations 5 to 8 trade width and height; 1 to 4, and any value outside 1 to 8, keep them.
  return orientation >= 5 && orientation <= 8;
}

// Takes the dimensions from `jpeg` itself, so the upright mark carries the sizes of the bytes
// returned; given `metadataSource`, that JPEG's metadata is taken across first.
std::string markedUpright(const std::string& jpeg, JpegMetadata* metadataSource,
                          const OpenedFile& source) {
  std::optional<JpegLayout> layout = jpegLayout(jpeg);
  if (!layout) {
    throwConversionFailure(source, TargetFormat::jpeg, kDamaged);
  }
  JpegMetadata metadata(jpeg, source);
  if (metadataSource != nullptr) {
    metadata.takeMetadataOf(*metadataSource);
  }
  metadata.markUpright(layout->width, layout->height);
  return metadata.written();
}

}  // namespace

Pixels turnedUpright(const Pixels& stored, int orientation) {
  const int width = stored.width;
  const int height = stored.height;
  const auto channels = static_cast<std::size_t>(stored.channels);
  Pixels upright;
  upright.channels = stored.channels;
  // Example: orientation 6 on a 4×3 picture gives 3×4, and stored (0, 0) lands at (3 - 1 - 0, 0) =
  // (2, 0), the top right.
  upright.width = swapsSides(orientation) ? height : width;
  upright.height = swapsSides(orientation) ? width : height;
  // A turn keeps the number of pixels, so the buffer matches the stored one and the loop writes
  // each pixel once.
  upright.samples.resize(stored.samples.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Where the stored pixel (x, y) is shown.
      int toX = x;
      int toY = y;
      switch (orientation) {
        case 2:
          toX = width - 1 - x;
          break;
        case 3:
          toX = width - 1 - x;
          toY = height - 1 - y;
          break;
        case 4:
          toY = height - 1 - y;
          break;
        case 5:
          toX = y;
          toY = x;
          break;
        case 6:
          toX = height - 1 - y;
          toY = x;
          break;
        case 7:
          toX = height - 1 - y;
          toY = width - 1 - x;
          break;
        case 8:
          toX = y;
          toY = width - 1 - x;
          break;
        // Any orientation outside 2 to 8 leaves each pixel where it was.
        default:
          break;
      }
      // The target offset uses the upright width, which differs from the stored width after a
      // quarter turn; each copy moves `channels` bytes.
      std::memcpy(
          &upright.samples[(static_cast<std::size_t>(toY) * upright.width + toX) * channels],
          &stored.samples[(static_cast<std::size_t>(y) * width + x) * channels], channels);
    }
  }
  return upright;
}

std::string uprightJpeg(std::string jpeg, const OpenedFile& source) {
  std::optional<JpegLayout> layout = jpegLayout(jpeg);
  if (!layout) {
    throwConversionFailure(source, TargetFormat::jpeg, kDamaged);
  }
  JpegMetadata original(jpeg, source);
  int orientation = original.orientation();
  // Orientation 1 returns the input unchanged, without rewriting any metadata.
  if (orientation == 1) {
    return jpeg;
  }
  // The lossless result's own metadata is rewritten, so no other source is passed.
  if (std::optional<std::string> turned = turnedLosslessly(jpeg, orientation)) {
    return markedUpright(*turned, nullptr, source);
  }
  // The picture's edge ends inside a block, which a lossless turn would move into the picture or
  // crop away: the pixels are turned instead, and the metadata taken across.
  Pixels upright = turnedUpright(decodedPixels(jpeg, source), orientation);
  // Full sampling stays full; any other sampling is encoded again as quarter.
  ColourSampling sampling =
      layout->sampling == ColourSampling::full ? ColourSampling::full : ColourSampling::quarter;
  return markedUpright(jpegOfPixels(upright.view(), sampling, source), &original, source);
}

}  // namespace pairwell::exporting
