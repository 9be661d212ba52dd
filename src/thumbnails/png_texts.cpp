#include "thumbnails/png_texts.h"

#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <vector>

namespace pairwell::thumbnails {
namespace {

// Thumbnails are written by the thousand. On photographs the Up filter with zlib's run-length
// strategy makes files within a twentieth of libpng's default settings (every filter tried, level
// 6) in a fifth of their time: the filter leaves mostly runs of small differences, which is all
// the strategy looks for (see bench/README.md).
constexpr int kCompressionStrategy = Z_RLE;

void readFromFd(png_structp png, png_bytep data, png_size_t length) {
  int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(png_get_io_ptr(png)));
  while (length > 0) {
    ssize_t count = ::read(fd, data, length);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      png_error(png, "short read");
    }
    data += count;
    length -= static_cast<png_size_t>(count);
  }
}

// libpng reports its errors by a long jump back into the function that set it up; these
// functions keep nothing with a destructor alive across that jump.
bool readTexts(int fd, PngTexts& texts) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), readFromFd);
  png_read_info(png, info);
  png_textp text = nullptr;
  int count = png_get_text(png, info, &text, nullptr);
  for (int i = 0; i < count; ++i) {
    std::size_t length = text[i].compression > 0 ? text[i].itxt_length : text[i].text_length;
    texts.insert_or_assign(text[i].key, std::string(text[i].text, length));
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// `pixels` is RGBA8888, RGBX8888 or RGB888.
bool writeRows(std::FILE* out, const QImage& pixels, std::vector<png_text>& text) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out);
  png_set_compression_strategy(png, kCompressionStrategy);
  png_set_filter(png, 0, PNG_FILTER_UP);
  bool alpha = pixels.format() == QImage::Format_RGBA8888;
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()),
               static_cast<png_uint_32>(pixels.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, text.data(), static_cast<int>(text.size()));
  png_write_info(png, info);
  if (pixels.format() == QImage::Format_RGBX8888) {
    // The fourth byte of each pixel is left out.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
  for (int y = 0; y < pixels.height(); ++y) {
    png_write_row(png, pixels.constScanLine(y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Whether `image` has pixels that are not fully opaque: decoders hand out opaque pictures in
// formats with alpha too.
bool hasTranslucentPixels(const QImage& image) {
  if (!image.hasAlphaChannel()) {
    return false;
  }
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    if (std::any_of(line, line + argb.width(), [](QRgb pixel) { return qAlpha(pixel) != 255; })) {
      return true;
    }
  }
  return false;
}

// `image` in a format writeRows takes. An opaque thumbnail is written without an alpha channel,
// which makes it a sixth smaller; an RGBX one as it is, libpng leaving the fourth bytes out.
QImage pixelsToWrite(const QImage& image) {
  if (hasTranslucentPixels(image)) {
    return image.convertToFormat(QImage::Format_RGBA8888);
  }
  if (image.format() == QImage::Format_RGBX8888) {
    return image;
  }
  return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

PngTexts pngTextsOf(int fd) {
  PngTexts texts;
  if (!readTexts(fd, texts)) {
    return {};
  }
  return texts;
}

bool writePng(std::FILE* out, const QImage& image, const PngTexts& texts) {
  QImage pixels = pixelsToWrite(image);
  std::vector<png_text> text;
  for (const auto& [key, value] : texts) {
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(key.c_str());
    chunk.text = const_cast<char*>(value.c_str());
    chunk.text_length = value.size();
    text.push_back(chunk);
  }
  return writeRows(out, pixels, text) && std::fflush(out) == 0;
}

}  // namespace pairwell::thumbnails
