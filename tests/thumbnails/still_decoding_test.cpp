#include "thumbnails/still_decoding.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/error.h"
#include "support/special_files.h"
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

// Makes the HEIC `file` claim that its primary picture, `width` x `height`, is 16384 x 16384: its
// image extents ('ispe') say so, while the pixels coded stay few.
void claimHugeSize(const FileLocation& file, std::uint32_t width, std::uint32_t height) {
  std::string bytes = testing::readFile(file);
  auto bigEndian = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
  };
  // size, "ispe", version and flags, width, height
  std::string extents = "ispe" + std::string(4, '\0') + bigEndian(width) + bigEndian(height);
  std::size_t at = bytes.find(extents);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, extents.size(),
                "ispe" + std::string(4, '\0') + bigEndian(16384) + bigEndian(16384));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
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
    EXPECT_FALSE(image.hasAlphaChannel());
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

TEST_F(StillDecodingTest, OnlyARegularFileIsReadAndNothingElseHoldsItUp) {
  testing::writeHeic(folder_ / "real.HEIC", {markedPicture(64, 48, Qt::white), {}, 0});
  struct Row {
    const char* name;
    std::function<void(const FileLocation&)> make;
    const char* reason;
  } rows[] = {
      {"a FIFO", [](const FileLocation& at) { testing::makeFifo(at); }, "不是普通文件"},
      {"a socket", [](const FileLocation& at) { testing::makeSocket(at); }, "不是普通文件"},
      {"a link to a device that never ends",
       [](const FileLocation& at) { std::filesystem::create_symlink("/dev/zero", at); },
       "不是普通文件"},
      {"a link to a FIFO",
       [this](const FileLocation& at) {
         testing::makeFifo(folder_ / "fifo");
         std::filesystem::create_symlink(folder_ / "fifo", at);
       },
       "不是普通文件"},
      // The library's halves are its own files; it never follows a link to a picture.
      {"a link to a real still",
       [this](const FileLocation& at) {
         std::filesystem::create_symlink(folder_ / "real.HEIC", at);
       },
       "不是普通文件"},
      {"a folder", [](const FileLocation& at) { std::filesystem::create_directory(at); },
       "这是一个文件夹"},
  };
  for (const Row& row : rows) {
    for (const char* extension : {".HEIC", ".JPG"}) {
      SCOPED_TRACE(std::string(row.name) + extension);
      FileLocation entry = folder_ / (std::string("entry") + extension);
      row.make(entry);
      std::string reason;
      ASSERT_TRUE(testing::returnsWithin([&] {
        try {
          decodeStill(entry, 256);
        } catch (const UnreadableStill& unreadable) {
          reason = unreadable.reason();
        }
      }));
      EXPECT_EQ(reason, row.reason);
      std::filesystem::remove(entry);
      std::filesystem::remove(folder_ / "fifo");
    }
  }
}

TEST_F(StillDecodingTest, AStillOfTooManyPixelsIsNeverDecodedWhole) {
  // A few kilobytes that claim 16384 x 16384 pixels: a gigabyte as RGBA.
  testing::writeHeic(folder_ / "bomb.HEIC",
                     {markedPicture(640, 480, Qt::white), markedPicture(640, 480, Qt::red), 160});
  claimHugeSize(folder_ / "bomb.HEIC", 640, 480);
  testing::writeHeic(folder_ / "bare bomb.HEIC", {markedPicture(640, 480, Qt::white), {}, 0});
  claimHugeSize(folder_ / "bare bomb.HEIC", 640, 480);

  // Its embedded thumbnail serves even when it is smaller than asked for (the red one; the
  // white picture behind it would have been decoded whole).
  QImage thumbnail = decodeStill(folder_ / "bomb.HEIC", 256);
  EXPECT_EQ(thumbnail.size(), QSize(160, 120));
  EXPECT_LT(qGreen(thumbnail.pixel(120, 90)), 100);

  struct Row {
    const char* name;
    const char* file;
    int longestSide;
  } rows[] = {
      {"the whole picture asked for", "bomb.HEIC", 0},
      {"no embedded thumbnail", "bare bomb.HEIC", 256},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      decodeStill(folder_ / row.file, row.longestSide);
      ADD_FAILURE() << "decoded";
    } catch (const UnreadableStill& unreadable) {
      EXPECT_EQ(unreadable.reason(), "照片太大（16384 × 16384）");
    }
  }
}

TEST_F(StillDecodingTest, AJpegOfTooManyPixelsIsRefusedByItsHeader) {
  testing::writeJpeg(folder_ / "bomb.JPG", markedPicture(64, 48, Qt::white));
  std::string bytes = testing::readFile(folder_ / "bomb.JPG");
  // The baseline frame header: marker, length, precision, then height and width.
  std::size_t frame = bytes.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // 60000 x 60000, which the header alone tells: decoding it whole is refused before it starts.
  bytes.replace(frame + 5, 4, "\xEA\x60\xEA\x60");
  std::ofstream(folder_ / "bomb.JPG", std::ios::binary | std::ios::trunc) << bytes;
  try {
    decodeStill(folder_ / "bomb.JPG", 0);
    ADD_FAILURE() << "decoded";
  } catch (const UnreadableStill& unreadable) {
    EXPECT_EQ(unreadable.reason(), "照片太大（60000 × 60000）");
  }
}

}  // namespace
}  // namespace pairwell::thumbnails
