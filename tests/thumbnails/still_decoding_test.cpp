#include "thumbnails/still_decoding.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/still_writer.h"
#include "support/temporary_folder.h"

namespace pairwell::thumbnails {
namespace {

using testing::markedPicture;

// Whether the picture's top-left corner is the black quarter: the right way up.
bool blackTopLeft(const QImage& image) {
  return qGray(image.pixel(2, 2)) < 40 &&
         qGray(image.pixel(image.width() - 3, image.height() - 3)) > 60;
}

class StillDecodingTest : public ::testing::Test {
 protected:
  testing::TemporaryFolder folder_;
};

TEST_F(StillDecodingTest, AHeicIsTurnedAsItsRotationSays) {
  // Stored turned a quarter to the left, to be shown turned back: 90 degrees clockwise.
  QTransform left;
  left.rotate(-90);
  testing::writeHeic(folder_ / "a.HEIC",
                     {markedPicture(96, 64, Qt::white).transformed(left), {}, 0, 6});
  QImage image = decodeStill(folder_ / "a.HEIC", 0);
  EXPECT_EQ(image.size(), QSize(96, 64));
  EXPECT_TRUE(blackTopLeft(image));
}

TEST_F(StillDecodingTest, AHeicsEmbeddedThumbnailServesWhenItIsBigEnough) {
  testing::writeHeic(folder_ / "a.HEIC",
                     {markedPicture(640, 480, Qt::white), markedPicture(640, 480, Qt::red), 320});
  struct Row {
    const char* name;
    int longestSide;
    QSize size;
    bool thumbnail;
  } rows[] = {
      {"the full picture", 0, {640, 480}, false},
      {"the thumbnail, big enough", 256, {320, 240}, true},
      {"the thumbnail, just big enough", 320, {320, 240}, true},
      {"the picture, as the thumbnail is too small", 400, {640, 480}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QImage image = decodeStill(folder_ / "a.HEIC", row.longestSide);
    EXPECT_EQ(image.size(), row.size);
    QRgb middle = image.pixel(image.width() * 3 / 4, image.height() * 3 / 4);
    EXPECT_EQ(qGreen(middle) < 100, row.thumbnail);
  }
}

TEST_F(StillDecodingTest, AJpegIsTurnedAsItsExifSaysAndDecodedSmallWhenAsked) {
  QTransform left;
  left.rotate(-90);
  testing::writeJpeg(folder_ / "a.JPG", markedPicture(1200, 800, Qt::white).transformed(left), 6);
  QImage full = decodeStill(folder_ / "a.JPG", 0);
  EXPECT_EQ(full.size(), QSize(1200, 800));
  EXPECT_TRUE(blackTopLeft(full));
  QImage small = decodeStill(folder_ / "a.JPG", 256);
  EXPECT_GE(std::max(small.width(), small.height()), 256);
  EXPECT_LT(std::max(small.width(), small.height()), 512);
  EXPECT_GT(small.width(), small.height());
  EXPECT_TRUE(blackTopLeft(small));
}

TEST_F(StillDecodingTest, WhatCannotBeDecodedIsAnError) {
  for (const char* name : {"broken.HEIC", "broken.JPG"}) {
    SCOPED_TRACE(name);
    folder_.write(name, "not a picture at all");
    EXPECT_THROW(decodeStill(folder_ / name, 256), Error);
  }
  EXPECT_THROW(decodeStill(folder_ / "missing.HEIC", 0), Error);
}

}  // namespace
}  // namespace pairwell::thumbnails
