/*
 * Checks stillAsJpeg on HEIC and JPEG stills made by the fixtures. A JPEG already shown as stored
 * must come back byte for byte. Turned JPEGs and HEICs must come out upright with Orientation 1
 * and their capture tags, maker-note group, Exif dimensions and colour profile kept. For JPEGs
 * whose sides end on whole blocks, the decoded pixels must equal the stored ones moved by
 * turnedUpright. Unreadable inputs must throw an Error whose description names the file and the
 * reason.
 */
#include "export/still_export.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>

#include "base/error.h"
#include "export/jpeg_turning.h"
#include "export_fixtures.h"
#include "support/still_writer.h"
#include "support/temporary_folder.h"

namespace pairwell::exporting {
namespace {

using testing::decodedJpeg;
using testing::exifToolTags;
using testing::HalvesOptions;
using testing::makeHalves;
using testing::OpenedHalf;
using testing::showsMarkUpright;
using testing::StillKind;
using testing::valuesOf;

// Shared fixture: one temporary folder, plus helpers to export a still and check the tags every
// fixture still carries.
class StillExportTest : public ::testing::Test {
 protected:
  // Exports `still` and writes the JPEG beside it; returns where.
  std::filesystem::path exported(const std::filesystem::path& still) {
    // Writes into folder_, not beside the source; e.g. IMG_0001.HEIC becomes
    // folder_/IMG_0001.exported.jpg.
    std::string jpeg = stillAsJpeg(OpenedHalf(still).file());
    return folder_.write(still.stem().native() + ".exported.jpg", jpeg);
  }

  // What every still made by the fixture says of itself, and must say after the export.
  void expectCaptureFactsKept(const std::filesystem::path& jpeg, int width, int height) {
    // Comparing against a one-element vector also checks that each tag appears exactly once in the
    // output.
    auto tags = exifToolTags(jpeg);
    // The exported pixels are already upright, so any orientation other than 1 would make viewers
    // turn them a second time.
    EXPECT_EQ(valuesOf(tags, "IFD0:Orientation"), std::vector<std::string>{"1"});
    EXPECT_EQ(valuesOf(tags, "ExifIFD:DateTimeOriginal"),
              std::vector<std::string>{std::string(testing::kTaken)});
    EXPECT_EQ(valuesOf(tags, "ExifIFD:SubSecTimeOriginal"),
              std::vector<std::string>{std::string(testing::kTakenSubSeconds)});
    EXPECT_EQ(valuesOf(tags, "ExifIFD:OffsetTimeOriginal"),
              std::vector<std::string>{std::string(testing::kTakenOffset)});
    EXPECT_EQ(valuesOf(tags, "Apple:MediaGroupUUID"),
              std::vector<std::string>{std::string(testing::kMakerNoteIdentifier)});
    // The expected sizes are the upright ones passed in, so the tags must describe the exported
    // picture.
    EXPECT_EQ(valuesOf(tags, "ExifIFD:ExifImageWidth"),
              std::vector<std::string>{std::to_string(width)});
    EXPECT_EQ(valuesOf(tags, "ExifIFD:ExifImageHeight"),
              std::vector<std::string>{std::to_string(height)});
  }

  pairwell::testing::TemporaryFolder folder_;
};

// Orientation 1, and a JPEG with no Exif at all, both need no turn, so the input must be passed
// through untouched.
TEST_F(StillExportTest, AJpegShownAsStoredComesOutByteForByte) {
  struct Row {
    const char* name;
    HalvesOptions options;
  } rows[] = {
      {"orientation 1", {.still = StillKind::jpeg}},
      {"no Exif at all", {.still = StillKind::jpeg, .exif = false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh folder per row, because both rows make files named IMG_0001.
    pairwell::testing::TemporaryFolder halves;
    auto still = makeHalves(halves, "IMG_0001", row.options).still;
    EXPECT_EQ(stillAsJpeg(OpenedHalf(still).file()), pairwell::testing::readFile(still));
  }
}

// One orientation case: the Exif orientation value, the expected upright size, and whether the
// lossless path applies.
struct TurnRow {
  const char* name;
  int orientation;
  int width;
  int height;
  // Whether the picture's edges end on whole blocks, so it is turned without decoding.
  bool whole;

  friend void PrintTo(const TurnRow& row, std::ostream* out) { *out << row.name; }
};

// Combines the still fixture with parameters, so TEST_P can use folder_ and exported.
class TurnedJpegTest : public StillExportTest, public ::testing::WithParamInterface<TurnRow> {};

TEST_P(TurnedJpegTest, ComesOutUprightWithItsExifKept) {
  const TurnRow& row = GetParam();
  // The size reaches the fixture as text, e.g. "64x48".
  auto still = makeHalves(folder_, "IMG_0001",
                          {.still = StillKind::jpeg,
                           .size = std::to_string(row.width) + "x" + std::to_string(row.height),
                           .orientation = row.orientation})
                   .still;
  std::filesystem::path jpeg = exported(still);
  testing::Picture picture = decodedJpeg(pairwell::testing::readFile(jpeg));
  // The decoded output must have the row's upright width and height, whatever the orientation.
  EXPECT_EQ(picture.width, row.width);
  EXPECT_EQ(picture.height, row.height);
  EXPECT_TRUE(showsMarkUpright(picture));
  expectCaptureFactsKept(jpeg, row.width, row.height);
  // Rows with partial blocks are decoded and re-encoded, so their samples can differ; they are
  // checked only for size, the mark and the tags.
  if (row.whole) {
    // Turned losslessly: exactly the stored pixels, moved.
    testing::Picture stored = decodedJpeg(pairwell::testing::readFile(still));
    // Turns the stored pixels (3 samples each) by the same orientation; a lossless turn must give
    // identical samples.
    Pixels turned = turnedUpright({stored.width, stored.height, 3, stored.rgb}, row.orientation);
    EXPECT_TRUE(turned.samples == picture.rgb);
  }
}

// 64 and 48 are multiples of 16, so those rows take the lossless path; 70 and 46 are multiples of
// neither 8 nor 16.
INSTANTIATE_TEST_SUITE_P(
    Orientations, TurnedJpegTest,
    ::testing::Values(TurnRow{"mirrored", 2, 64, 48, true}, TurnRow{"half_round", 3, 64, 48, true},
                      TurnRow{"upside_down_mirror", 4, 64, 48, true},
                      TurnRow{"transposed", 5, 64, 48, true},
                      TurnRow{"quarter_clockwise", 6, 64, 48, true},
                      TurnRow{"transverse", 7, 64, 48, true},
                      TurnRow{"quarter_anticlockwise", 8, 64, 48, true},
                      TurnRow{"quarter_clockwise_partial_blocks", 6, 70, 46, false},
                      TurnRow{"half_round_partial_blocks", 3, 70, 46, false},
                      TurnRow{"mirrored_partial_blocks", 2, 70, 46, false}),
    [](const ::testing::TestParamInfo<TurnRow>& info) { return std::string(info.param.name); });

TEST_F(StillExportTest, AHeicComesOutAsAJpegWithItsExifAndMakerNote) {
  // The default still kind; 96x64 is the expected upright size.
  auto still = makeHalves(folder_, "IMG_0001", {.size = "96x64"}).still;
  std::filesystem::path jpeg = exported(still);
  testing::Picture picture = decodedJpeg(pairwell::testing::readFile(jpeg));
  EXPECT_EQ(picture.width, 96);
  EXPECT_EQ(picture.height, 64);
  EXPECT_TRUE(showsMarkUpright(picture));
  expectCaptureFactsKept(jpeg, 96, 64);
}

TEST_F(StillExportTest, AHeicTurnedByItsOwnBoxesComesOutUpright) {
  // Stored turned a quarter anticlockwise, to be shown turned back, as a phone held upright
  // stores it: its Exif says so too.
  QImage upright = pairwell::testing::markedPicture(96, 64, Qt::white);
  // A red top-right quadrant (x 48–95, y 0–31) makes a wrong rotation or a mirror visible in the
  // output.
  QPainter(&upright).fillRect(48, 0, 48, 32, Qt::red);
  QTransform anticlockwise;
  // In Qt's y-down coordinates, -90 degrees turns the picture anticlockwise on screen, so it is
  // stored 64 wide and 96 tall.
  anticlockwise.rotate(-90);
  std::filesystem::path still = folder_ / "IMG_0001.HEIC";
  pairwell::testing::writeHeic(still, {upright.transformed(anticlockwise), {}, 0, 6});
  // -Orientation#=6 writes the numeric value 6; the Exif dimensions given are those of the stored,
  // turned picture.
  testing::toolOutput({"exiftool", "-q", "-overwrite_original", "-Orientation#=6",
                       "-DateTimeOriginal=" + std::string(testing::kTaken),
                       "-SubSecTimeOriginal=" + std::string(testing::kTakenSubSeconds),
                       "-OffsetTimeOriginal=" + std::string(testing::kTakenOffset),
                       "-ExifImageWidth=64", "-ExifImageHeight=96", still.native()});
  std::filesystem::path jpeg = exported(still);
  testing::Picture picture = decodedJpeg(pairwell::testing::readFile(jpeg));
  // The output must have the upright 96x64 size, not the stored 64x96.
  EXPECT_EQ(picture.width, 96);
  EXPECT_EQ(picture.height, 64);
  EXPECT_TRUE(showsMarkUpright(picture));
  auto tags = exifToolTags(jpeg);
  EXPECT_EQ(valuesOf(tags, "IFD0:Orientation"), std::vector<std::string>{"1"});
  EXPECT_EQ(valuesOf(tags, "ExifIFD:DateTimeOriginal"),
            std::vector<std::string>{std::string(testing::kTaken)});
  // Exif dimensions must be rewritten to the upright size rather than copied from the source's 64
  // and 96.
  EXPECT_EQ(valuesOf(tags, "ExifIFD:ExifImageWidth"), std::vector<std::string>{"96"});
  EXPECT_EQ(valuesOf(tags, "ExifIFD:ExifImageHeight"), std::vector<std::string>{"64"});
}

// With no Exif, the output still gets Orientation 1 but gains no capture date.
TEST_F(StillExportTest, AHeicWithoutExifComesOutShownAsStored) {
  auto still = makeHalves(folder_, "IMG_0001", {.exif = false}).still;
  std::filesystem::path jpeg = exported(still);
  EXPECT_TRUE(showsMarkUpright(decodedJpeg(pairwell::testing::readFile(jpeg))));
  auto tags = exifToolTags(jpeg);
  EXPECT_EQ(valuesOf(tags, "IFD0:Orientation"), std::vector<std::string>{"1"});
  EXPECT_TRUE(valuesOf(tags, "ExifIFD:DateTimeOriginal").empty());
}

// Covers all three paths: a HEIC, a lossless JPEG turn (default size), and a pixel turn (70x46).
TEST_F(StillExportTest, TheColourProfileGoesAlong) {
  struct Row {
    const char* name;
    HalvesOptions options;
  } rows[] = {
      {"HEIC", {.colourProfile = true}},
      {"JPEG turned losslessly",
       {.still = StillKind::jpeg, .orientation = 6, .colourProfile = true}},
      {"JPEG turned by its pixels",
       {.still = StillKind::jpeg, .size = "70x46", .orientation = 6, .colourProfile = true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pairwell::testing::TemporaryFolder halves;
    auto tags = exifToolTags(exported(makeHalves(halves, "IMG_0001", row.options).still));
    // Both ICC header fields must hold the fixture profile's "pwll", showing the profile was
    // carried over and not replaced.
    EXPECT_EQ(valuesOf(tags, "ICC-header:ProfileCMMType"), std::vector<std::string>{"pwll"});
    EXPECT_EQ(valuesOf(tags, "ICC-header:ProfileCreator"), std::vector<std::string>{"pwll"});
  }
}

TEST_F(StillExportTest, WhatIsNoReadablePhotoIsAnErrorNamingIt) {
  auto halves = makeHalves(folder_, "IMG_0001");
  std::string heic = pairwell::testing::readFile(halves.still);
  std::string garbled = heic;
  // Flips bytes from one third of the file onward, every seventh byte; e.g. for 3000 bytes it
  // changes bytes 1000, 1007, 1014 and so on.
  for (std::size_t i = garbled.size() / 3; i < garbled.size(); i += 7) {
    garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
  }
  // The garbage-header JPEG row gives its length, 13 (6 escaped bytes plus "garbage"), explicitly.
  struct Row {
    const char* name;
    std::string bytes;
    std::string text;
  } rows[] = {
      {"a HEIC cut short", heic.substr(0, heic.size() / 2),
       "无法把“IMG_0002.HEIC”转换为 JPEG：文件已损坏"},
      {"a HEIC cut inside its header", heic.substr(0, 40),
       "无法把“IMG_0002.HEIC”转换为 JPEG：文件已损坏"},
      {"a HEIC with garbled pictures", garbled, "无法把“IMG_0002.HEIC”转换为 JPEG：文件已损坏"},
      {"a JPEG whose header is garbage", std::string("\xFF\xD8\xFF\xE0\x01\x02garbage", 13),
       "无法把“IMG_0002.HEIC”转换为 JPEG：文件已损坏"},
      {"a movie", pairwell::testing::readFile(halves.movie),
       "无法把“IMG_0002.HEIC”转换为 JPEG：不是 HEIC 或 JPEG 照片"},
      {"text", "not a picture at all", "无法把“IMG_0002.HEIC”转换为 JPEG：不是 HEIC 或 JPEG 照片"},
      {"an empty file", "", "无法把“IMG_0002.HEIC”转换为 JPEG：不是 HEIC 或 JPEG 照片"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every input, even the movie, is written under the .HEIC name, so every expected text names
    // IMG_0002.HEIC.
    std::filesystem::path still = folder_.write("IMG_0002.HEIC", row.bytes);
    try {
      stillAsJpeg(OpenedHalf(still).file());
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.description(), row.text);
    }
  }
}

}  // namespace
}  // namespace pairwell::exporting
