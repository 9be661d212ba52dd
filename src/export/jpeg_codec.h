#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/opened_file.h"

// JPEG pictures through libturbojpeg: encoding, decoding, and lossless turns.
namespace pairwell::exporting {

// The quality new JPEGs are written at: a photo converted once shows no loss.
inline constexpr int kJpegQuality = 92;

// How finely a JPEG samples colour against brightness.
enum class ColourSampling { full, halfWidth, quarter, gray, other };

// Interleaved pixels, 8 bits a sample: RGB, 3 bytes each, or gray, 1 byte. Rows start `stride`
// bytes apart. The pixels belong to the caller.
struct PixelView {
  const std::uint8_t* samples = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int channels = 3;
};

// Interleaved pixels of its own, rows one after another without gaps: RGB, 3 bytes each, or
// gray, 1 byte.
struct Pixels {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::vector<std::uint8_t> samples;

  PixelView view() const { return {samples.data(), width, height, width * channels, channels}; }
};

// What a JPEG's header says of its picture.
struct JpegLayout {
  int width = 0;
  int height = 0;
  ColourSampling sampling = ColourSampling::quarter;
};

// A JPEG of `pixels` at kJpegQuality with the colour sampling `sampling` (a gray picture is gray
// whatever it says). Throws Error naming `source` when it cannot be made.
std::string jpegOfPixels(const PixelView& pixels, ColourSampling sampling,
                         const OpenedFile& source);

// The layout of the JPEG `jpeg`; nothing when its header cannot be read.
std::optional<JpegLayout> jpegLayout(std::string_view jpeg);

// The pixels of `jpeg`, RGB or gray as it is. A picture that ends early or has damaged parts
// decodes as far as it can, as viewers show it. Throws Error naming `source` when nothing of it
// can be decoded.
Pixels decodedPixels(std::string_view jpeg, const OpenedFile& source);

// `jpeg` turned the way the Exif orientation `orientation` (2 to 8) says, without decoding: the
// same pixels, every marker kept. Nothing when its picture's size allows no exact turn (its right
// or bottom edge ends within a block) or it cannot be read.
std::optional<std::string> turnedLosslessly(std::string_view jpeg, int orientation);

}  // namespace pairwell::exporting
