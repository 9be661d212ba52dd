#pragma once

#include <cstdio>
#include <map>
#include <string>

#include <QImage>

#include "base/file_location.h"

// PNG files with text chunks, through libpng: the thumbnail cache keeps its keys in them, and Qt
// can neither read such a key without decoding the pixels nor choose how it is stored.
namespace pairwell::thumbnails {

using PngTexts = std::map<std::string, std::string>;

// The texts of the PNG file `file` that come before its pixels (tEXt, zTXt and iTXt chunks),
// read without decoding the pixels; empty when it is no PNG file or cannot be read.
PngTexts pngTextsOf(const FileLocation& file);

// Writes `image` as a PNG to `out` with `texts` as plain tEXt chunks before the pixels; false
// when that fails.
bool writePng(std::FILE* out, const QImage& image, const PngTexts& texts);

}  // namespace pairwell::thumbnails
