#pragma once

#include <cstdio>
#include <map>
#include <string>

#include <QImage>

// PNG files with text chunks, through libpng: the thumbnail cache keeps its keys in them, and Qt
// can neither read such a key without decoding the pixels nor choose how it is stored.
namespace pairwell::thumbnails {

using PngTexts = std::map<std::string, std::string>;

// The texts of the PNG file open as `fd` that come before its pixels (tEXt, zTXt and iTXt
// chunks), read from where the descriptor stands without decoding the pixels; empty when it is
// no PNG file or cannot be read.
PngTexts pngTextsOf(int fd);

// Writes `image` as a PNG to `out` with `texts` as plain tEXt chunks before the pixels: RGB when
// the image has no alpha channel, else RGBA. False when that fails.
bool writePng(std::FILE* out, const QImage& image, const PngTexts& texts);

}  // namespace pairwell::thumbnails
