#include "thumbnails/png_texts.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace pairwell::thumbnails {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports its errors by a long jump back into the function that set it up; these
// functions keep nothing with a destructor alive across that jump.
bool readTexts(std::FILE* in, PngTexts& texts) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, in);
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

bool writeRows(std::FILE* out, const QImage& rgba, std::vector<png_text>& text) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(rgba.width()),
               static_cast<png_uint_32>(rgba.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, text.data(), static_cast<int>(text.size()));
  png_write_info(png, info);
  for (int y = 0; y < rgba.height(); ++y) {
    png_write_row(png, rgba.constScanLine(y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PngTexts pngTextsOf(const FileLocation& file) {
  PngTexts texts;
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rbe"));
  if (in == nullptr || !readTexts(in.get(), texts)) {
    return {};
  }
  return texts;
}

bool writePng(std::FILE* out, const QImage& image, const PngTexts& texts) {
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  std::vector<png_text> text;
  for (const auto& [key, value] : texts) {
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(key.c_str());
    chunk.text = const_cast<char*>(value.c_str());
    chunk.text_length = value.size();
    text.push_back(chunk);
  }
  return writeRows(out, rgba, text) && std::fflush(out) == 0;
}

}  // namespace pairwell::thumbnails
