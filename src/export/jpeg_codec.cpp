/*
 * Wraps libturbojpeg to encode pixels, read headers, decode and turn JPEGs losslessly. Each public
 * function makes its own TurboJPEG handle, owned by a unique_ptr that calls tjDestroy, so calls
 * share no state. Buffers TurboJPEG allocates are owned by a unique_ptr that calls tjFree as soon
 * as the call returns, and their bytes are copied into a std::string. Encoding and decoding
 * failures throw conversion failures to JPEG. Header reads and turns report failure as an empty
 * optional.
 */
#include "export/jpeg_codec.h"

#include <turbojpeg.h>

#include <memory>
#include <new>

#include "export/conversion_failure.h"

namespace pairwell::exporting {
namespace {

struct HandleDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDestroy>;

struct BufferFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using Buffer = std::unique_ptr<unsigned char, BufferFree>;

// A handle from `make` (tjInitCompress and the like); bad_alloc when there is no memory for one.
Handle handleFrom(tjhandle (*make)()) {
  Handle handle(make());
  if (!handle) {
    throw std::bad_alloc();
  }
  return handle;
}

int turboSampling(ColourSampling sampling) {
  switch (sampling) {
    case ColourSampling::full:
      return TJSAMP_444;
    case ColourSampling::halfWidth:
      return TJSAMP_422;
    case ColourSampling::gray:
      return TJSAMP_GRAY;
    case ColourSampling::quarter:
    case ColourSampling::other:
      break;
  }
  // Both quarter and other end here, so other is encoded as 4:2:0, with colour halved in both
  // directions.
  return TJSAMP_420;
}

ColourSampling samplingOf(int turboSampling) {
  switch (turboSampling) {
    case TJSAMP_444:
      return ColourSampling::full;
    case TJSAMP_422:
      return ColourSampling::halfWidth;
    case TJSAMP_420:
      return ColourSampling::quarter;
    case TJSAMP_GRAY:
      return ColourSampling::gray;
    default:
      // Samplings beyond these four, such as TJSAMP_440 or TJSAMP_411, map to other.
      return ColourSampling::other;
  }
}

const unsigned char* bytesOf(std::string_view jpeg) {
  return reinterpret_cast<const unsigned char*>(jpeg.data());
}

std::string stringOf(const Buffer& buffer, unsigned long size) {
  return std::string(reinterpret_cast<const char*>(buffer.get()), size);
}

}  // namespace

std::string jpegOfPixels(const PixelView& pixels, ColourSampling sampling,
                         const OpenedFile& source) {
  Handle handle = handleFrom(tjInitCompress);
  unsigned char* output = nullptr;
  unsigned long size = 0;
  // Any channel count other than 1 is read as interleaved RGB.
  bool gray = pixels.channels == 1;
  // Because output starts null and the flags are 0, TurboJPEG allocates the buffer itself and
  // reports its length in size.
  int result = tjCompress2(handle.get(), pixels.samples, pixels.width, pixels.stride, pixels.height,
                           gray ? TJPF_GRAY : TJPF_RGB, &output, &size,
                           gray ? TJSAMP_GRAY : turboSampling(sampling), kJpegQuality, 0);
  // The buffer is taken before the result is checked, so one left by a failed call is freed too.
  Buffer owned(output);
  if (result != 0) {
    throwConversionFailure(source, TargetFormat::jpeg, kUnsupportedPicture);
  }
  return stringOf(owned, size);
}

std::optional<JpegLayout> jpegLayout(std::string_view jpeg) {
  Handle handle = handleFrom(tjInitDecompress);
  int width = 0;
  int height = 0;
  int sampling = 0;
  int colourSpace = 0;
  if (tjDecompressHeader3(handle.get(), bytesOf(jpeg), jpeg.size(), &width, &height, &sampling,
                          &colourSpace) != 0) {
    // Unlike decodedPixels, an unreadable header gives nothing here rather than throwing.
    return std::nullopt;
  }
  return JpegLayout{width, height, samplingOf(sampling)};
}

Pixels decodedPixels(std::string_view jpeg, const OpenedFile& source) {
  Handle handle = handleFrom(tjInitDecompress);
  int width = 0;
  int height = 0;
  int sampling = 0;
  int colourSpace = 0;
  // A zero or negative size counts as damage, so the resize below never sees it.
  if (tjDecompressHeader3(handle.get(), bytesOf(jpeg), jpeg.size(), &width, &height, &sampling,
                          &colourSpace) != 0 ||
      width <= 0 || height <= 0) {
    throwConversionFailure(source, TargetFormat::jpeg, kDamaged);
  }
  Pixels pixels;
  pixels.width = width;
  pixels.height = height;
  // Every colour sampling decodes to RGB, and only gray JPEGs stay one channel. A 4000 x 3000
  // colour picture takes 4000 * 3000 * 3 = 36,000,000 bytes.
  pixels.channels = sampling == TJSAMP_GRAY ? 1 : 3;
  pixels.samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                        static_cast<std::size_t>(pixels.channels));
  // Pitch 0 means rows packed at width times pixel size, matching the Pixels layout. A
  // TJERR_WARNING leaves whatever was decoded in samples, so only fatal errors throw.
  if (tjDecompress2(handle.get(), bytesOf(jpeg), jpeg.size(), pixels.samples.data(), width, 0,
                    height, pixels.channels == 1 ? TJPF_GRAY : TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    throwConversionFailure(source, TargetFormat::jpeg, kDamaged);
  }
  return pixels;
}

std::optional<std::string> turnedLosslessly(std::string_view jpeg, int orientation) {
  // Indexed by the Exif orientation; index 0 is unused and 1 is no turn. Orientation 6, for
  // example, maps to TJXOP_ROT90.
  static constexpr int operations[] = {TJXOP_NONE,   TJXOP_NONE,       TJXOP_HFLIP,
                                       TJXOP_ROT180, TJXOP_VFLIP,      TJXOP_TRANSPOSE,
                                       TJXOP_ROT90,  TJXOP_TRANSVERSE, TJXOP_ROT270};
  // Orientation 1 needs no turn, so it gives nothing, as do values outside 2 to 8.
  if (orientation < 2 || orientation > 8) {
    return std::nullopt;
  }
  Handle handle = handleFrom(tjInitTransform);
  // Zeroed so that no crop region or custom filter is set.
  tjtransform transform{};
  transform.op = operations[orientation];
  // Every marker is copied (the Exif and the colour profile among them); an imperfect turn is
  // refused rather than cropped.
  transform.options = TJXOPT_PERFECT;
  unsigned char* output = nullptr;
  unsigned long size = 0;
  // A single transform whose output buffer TurboJPEG allocates, since output starts null.
  int result =
      tjTransform(handle.get(), bytesOf(jpeg), jpeg.size(), 1, &output, &size, &transform, 0);
  Buffer owned(output);
  if (result != 0) {
    return std::nullopt;
  }
  return stringOf(owned, size);
}

}  // namespace pairwell::exporting
