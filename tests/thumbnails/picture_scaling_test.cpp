/*
 * Checks scaledToFit with a longest side of 256 pixels. quartered builds test pictures in several
 * pixel formats, and each case compares the result's size, its alpha channel and colours sampled
 * at proportional points against the source.
 */
#include "thumbnails/picture_scaling.h"

#include <gtest/gtest.h>

#include "support/still_writer.h"

namespace pairwell::thumbnails {
namespace {

using testing::markedPicture;

// A picture whose top-left quarter is black and the rest `colour` with `alpha`, in `format`.
QImage quartered(int width, int height, QImage::Format format, int alpha = 255) {
  // The colour is fixed. When a translucency is asked for, alpha is written into every pixel in
  // ARGB32 first, then the last line converts to the format under test, so every format starts
  // from the same pixels.
  QImage picture = markedPicture(width, height, QColor(200, 40, 120));
  if (alpha != 255) {
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        QRgb pixel = picture.pixel(x, y);
        picture.setPixel(x, y, qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), alpha));
      }
    }
  }
  return picture.convertToFormat(format);
}

// Sizes keep the proportions and make the longest side 256. For example, 640 x 480 gives 256 x
// 192, and 3000 x 6 would give 256 x 0.512, which is expected as 256 x 1.
TEST(PictureScaling, MakesPicturesFitKeepingTheirProportionsAndTheirPixels) {
  struct Row {
    const char* name;
    QImage picture;
    QSize size;
  } rows[] = {
      {"an opaque landscape, four bytes a pixel",
       quartered(640, 480, QImage::Format_RGBX8888),
       {256, 192}},
      {"an opaque portrait, as Qt decodes a JPEG",
       quartered(480, 640, QImage::Format_RGB32),
       {192, 256}},
      {"premultiplied and translucent",
       quartered(400, 300, QImage::Format_ARGB32_Premultiplied, 128),
       {256, 192}},
      {"translucent, not premultiplied",
       quartered(400, 300, QImage::Format_RGBA8888, 128),
       {256, 192}},
      {"three bytes a pixel", quartered(320, 240, QImage::Format_RGB888), {256, 192}},
      {"a panorama a few pixels high", quartered(3000, 6, QImage::Format_RGBX8888), {256, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QImage scaled = scaledToFit(row.picture, 256);
    EXPECT_EQ(scaled.size(), row.size);
    // Scaling must neither add nor drop an alpha channel: opaque formats stay opaque and
    // translucent ones keep theirs.
    EXPECT_EQ(scaled.hasAlphaChannel(), row.picture.hasAlphaChannel());
    // Far from the quarters' edges, each pixel is what the picture has there.
    for (QPointF at : {QPointF(0.1, 0.1), QPointF(0.9, 0.9), QPointF(0.9, 0.1)}) {
      // When the result is under 4 pixels high, every sample is moved to the top row, y = 0, in
      // both pictures.
      if (row.size.height() < 4) {
        at.setY(0);
      }
      // int() truncates. At 0.9 in a 640 x 480 source this samples (576, 432), and in the 256 x
      // 192 result it samples (230, 172).
      QPoint inScaled(int(at.x() * scaled.width()), int(at.y() * scaled.height()));
      QPoint inPicture(int(at.x() * row.picture.width()), int(at.y() * row.picture.height()));
      QColor expected = row.picture.pixelColor(inPicture);
      QColor found = scaled.pixelColor(inScaled);
      // A tolerance of 2 per channel allows for rounding while filtering.
      EXPECT_NEAR(found.red(), expected.red(), 2) << at.x() << ", " << at.y();
      EXPECT_NEAR(found.green(), expected.green(), 2) << at.x() << ", " << at.y();
      EXPECT_NEAR(found.blue(), expected.blue(), 2) << at.x() << ", " << at.y();
      EXPECT_NEAR(found.alpha(), expected.alpha(), 2) << at.x() << ", " << at.y();
    }
  }
}

TEST(PictureScaling, APictureThatFitsIsLeftAsItIs) {
  QImage picture = quartered(256, 100, QImage::Format_RGBX8888);
  QImage same = scaledToFit(picture, 256);
  // Equal constBits means the result shares the input's pixel data instead of a scaled copy. The
  // next line shows a null image comes back null.
  EXPECT_EQ(same.constBits(), picture.constBits());
  EXPECT_TRUE(scaledToFit(QImage(), 256).isNull());
}

}  // namespace
}  // namespace pairwell::thumbnails
