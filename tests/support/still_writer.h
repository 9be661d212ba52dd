#pragma once

#include <filesystem>
#include <optional>

#include <QColor>
#include <QImage>

// Real stills for tests: HEIC through libheif's encoder, JPEG through Qt with an Exif orientation.
namespace pairwell::testing {

// A picture of `width` x `height` filled with `colour`, with a black top-left quarter so that
// turns and mirrors show.
QImage markedPicture(int width, int height, QColor colour);

struct HeicContents {
  QImage primary;
  // An embedded thumbnail made from this picture, scaled to fit `thumbnailSide`.
  std::optional<QImage> thumbnail;
  int thumbnailSide = 0;
  // The Exif-style orientation (1 to 8) that HEIF's rotation and mirroring boxes record.
  int orientation = 1;
};

// Writes a HEIC file; a failing check when libheif cannot.
void writeHeic(const std::filesystem::path& file, const HeicContents& contents);

// Writes a JPEG file whose Exif says it is to be shown with `orientation` (1 to 8).
void writeJpeg(const std::filesystem::path& file, const QImage& picture, int orientation = 1);

}  // namespace pairwell::testing
