/*
 * Checks readStillDates and readStillDetails on HEIC and JPEG stills made by makeLivePhoto. The
 * parameterised suite compares each reading with a fixed expectation and with the three Exif tags
 * exiftool reports. segmentsOf splits a JPEG and segment builds new ones, so the Exif block can be
 * moved behind other application segments and fill bytes. Other tests bound how much of a large
 * still is read and check the descriptor's offset stays put. They also feed non-stills and
 * unreadable descriptors, and cut or corrupt stills to check that nothing is printed and no wrong
 * tag is read.
 */
#include "media/still_dates.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "media/media_fixtures.h"
#include "support/temporary_folder.h"

namespace pairwell::media {
namespace {

using testing::FileScale;
using testing::LivePhotoDates;
using testing::LivePhotoShape;
using testing::StillKind;

// The texts are written exactly as Exif stores them, colons in the date included.
const LivePhotoDates kStillTakenInTokyo{
    .taken = "2021:01:01 00:30:00", .subseconds = "123", .offset = "+09:00"};
// The same texts in field order: dateTimeOriginal, subSecTimeOriginal, offsetTimeOriginal. They
// are returned unchanged, not parsed.
const StillDates kTakenInTokyoRead{"2021:01:01 00:30:00", "123", "+09:00"};

struct StillCase {
  const char* name;
  LivePhotoDates dates;
  LivePhotoShape shape;
  StillDates expected;
};

void PrintTo(const StillCase& row, std::ostream* out) {
  *out << row.name;
}

class StillDatesOfRealFiles : public ::testing::TestWithParam<StillCase> {};

TEST_P(StillDatesOfRealFiles, AreWhatExiftoolReads) {
  const StillCase& row = GetParam();
  testing::TemporaryFolder folder;
  std::filesystem::path still =
      testing::makeLivePhoto(folder.path(), "IMG_0001", row.dates, row.shape).still;
  StillDates read = readStillDates(testing::openForReading(still).get());
  EXPECT_EQ(read, row.expected);
  // exiftool gives empty text for a missing tag, matching an empty field, so the rows without an
  // offset or without Exif compare too.
  std::vector<std::string> exiftool = testing::exiftoolValues(
      still,
      {"ExifIFD:DateTimeOriginal", "ExifIFD:SubSecTimeOriginal", "ExifIFD:OffsetTimeOriginal"});
  EXPECT_EQ(read, (StillDates{exiftool[0], exiftool[1], exiftool[2]}));
}

// jpeg_with_an_offset_alone shows each tag is read on its own: the offset comes back even with no
// date.
INSTANTIATE_TEST_SUITE_P(
    Stills, StillDatesOfRealFiles,
    ::testing::Values(
        StillCase{"heic", kStillTakenInTokyo, {}, kTakenInTokyoRead},
        StillCase{"heic_with_thumbnail", kStillTakenInTokyo, {.thumbnail = 32}, kTakenInTokyoRead},
        StillCase{"heic_without_offset",
                  {.taken = "2021:01:01 00:30:00"},
                  {},
                  {"2021:01:01 00:30:00", "", ""}},
        StillCase{"heic_without_exif", {}, {}, {}},
        StillCase{"jpeg", kStillTakenInTokyo, {.still = StillKind::jpeg}, kTakenInTokyoRead},
        StillCase{"jpeg_without_fraction",
                  {.taken = "2019:07:04 21:15:09", .offset = "-04:00"},
                  {.still = StillKind::jpeg},
                  {"2019:07:04 21:15:09", "", "-04:00"}},
        StillCase{"jpeg_with_an_offset_alone",
                  {.offset = "+09:00"},
                  {.still = StillKind::jpeg},
                  {"", "", "+09:00"}},
        StillCase{"jpeg_without_exif", {}, {.still = StillKind::jpeg}, {}}),
    [](const ::testing::TestParamInfo<StillCase>& info) { return info.param.name; });

// The segments of a JPEG file before its image data, and the rest.
struct JpegSegments {
  // Each holds the two marker bytes, the two length bytes and the payload.
  std::vector<std::string> segments;  // each with its marker
  // Starts at the FF DA marker, or wherever the walk stopped.
  std::string rest;                   // from the start of scan on
};

// Begins at 2, past FF D8, and steps over each segment. The big-endian length at at+2 and at+3
// counts itself and the payload but not the marker, so a length of 16 spans 18 bytes. The walk
// stops at start-of-scan (DA) or when fewer than four bytes remain.
JpegSegments segmentsOf(const std::string& jpeg) {
  JpegSegments split;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at + 1]) != 0xDA) {
    std::size_t length =
        (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
    split.segments.push_back(jpeg.substr(at, 2 + length));
    at += 2 + length;
  }
  split.rest = jpeg.substr(at);
  return split;
}

// The length counts its own two bytes: the 9-byte payload "a comment" gives 11, written as 00 0B.
// An empty payload, as for APP15 below, gives 2.
std::string segment(unsigned char marker, const std::string& payload) {
  std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

TEST(StillDates, FindsTheExifOfAJpegBehindOtherSegments) {
  testing::TemporaryFolder folder;
  std::string jpeg =
      testing::readFile(testing::makeLivePhoto(folder.path(), "IMG_0001", kStillTakenInTokyo,
                                               {.still = StillKind::jpeg})
                            .still);
  JpegSegments split = segmentsOf(jpeg);
  std::string exif;
  std::string others;
  // A segment is Exif when its payload, past the marker and length at offset 4, starts "Exif\0\0".
  // All others keep their order in others.
  for (const std::string& each : split.segments) {
    (each.compare(4, 6, std::string("Exif\0\0", 6)) == 0 ? exif : others) += each;
  }
  ASSERT_FALSE(exif.empty());
  // XMP, a colour profile, a comment, Photoshop's APP12, the rarer APP6 and APP15 and fill bytes
  // come first. The XMP segment takes lengths that move the Exif block along a byte at a time, so
  // no alignment of the segments is taken for granted.
  for (std::size_t padding = 0; padding < 16; ++padding) {
    SCOPED_TRACE("XMP padding " + std::to_string(padding));
    std::string xmp = "http://ns.adobe.com/xap/1.0/" + std::string(1, '\0') +
                      "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + std::string(padding, ' ');
    std::string icc = "ICC_PROFILE" + std::string(1, '\0') + std::string(200, '\x01');
    std::string ducky = "Ducky" + std::string(1, '\0') + std::string(10, '\x02');
    // The rebuilt file is start of image, six added segments and the still's own non-Exif
    // segments. Then come two FF fill bytes, the Exif segment, and the scan data unchanged.
    std::string rearranged = "\xFF\xD8" + segment(0xE1, xmp) + segment(0xE2, icc) +
                             segment(0xFE, "a comment") + segment(0xEC, ducky) +
                             segment(0xE6, "another maker's") + segment(0xEF, "") + others +
                             "\xFF\xFF" + exif + split.rest;
    EXPECT_EQ(readStillDates(testing::memoryFile(rearranged).get()), kTakenInTokyoRead);
  }
}

TEST(StillDates, ReadsOnlyTheHeadersThroughTheDescriptor) {
  testing::TemporaryFolder folder;
  for (StillKind kind : {StillKind::heic, StillKind::jpeg}) {
    std::filesystem::path still =
        testing::makeLivePhoto(folder.path(), "IMG_0001", kStillTakenInTokyo,
                               {.still = kind, .stillScale = FileScale::large})
            .still;
    SCOPED_TRACE(still.filename());
    // The still must be over 1 MiB so that reading under 256 KiB proves the picture data was
    // skipped.
    ASSERT_GT(std::filesystem::file_size(still), 1u << 20);
    UniqueFd fd = testing::openForReading(still);
    // As for movies, the offset is set to 7 so moving it can be caught at the end.
    ASSERT_EQ(::lseek(fd.get(), 7, SEEK_SET), 7);
    StillDates read;
    std::optional<std::int64_t> bytes =
        testing::bytesReadDuring([&] { read = readStillDates(fd.get()); });
    EXPECT_EQ(read, kTakenInTokyoRead);
    if (bytes) {
      EXPECT_LT(*bytes, 256 << 10);
    }
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 7) << "the descriptor's offset moved";
  }
}

TEST(StillDates, AreNothingForFilesThatAreNoStillOrCannotBeRead) {
  testing::TemporaryFolder folder;
  testing::LivePhotoFiles halves =
      testing::makeLivePhoto(folder.path(), "IMG_0001", kStillTakenInTokyo);
  // Besides non-stills, the rows include a JPEG's first three bytes and a HEIC's first 24. These
  // start like a still but end before any Exif can be found.
  struct Row {
    const char* name;
    UniqueFd fd;
  } rows[] = {
      {"a movie", testing::openForReading(halves.movie)},
      {"text", testing::memoryFile("2021:01:01 00:30:00 is when it was taken")},
      {"an empty file", testing::memoryFile("")},
      {"only a JPEG's start", testing::memoryFile("\xFF\xD8\xFF")},
      {"a HEIC's file type box alone",
       testing::memoryFile(testing::readFile(halves.still).substr(0, 24))},
      {"a folder", UniqueFd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))},
      {"a file open for writing only",
       UniqueFd(::open((folder / "written").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600))},
      {"no descriptor", UniqueFd()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(readStillDates(row.fd.get()), StillDates{});
  }
}

// Damaged stills: cut short anywhere, or with bytes changed at random (the same ones every run).
// Nothing may crash or be printed; each tag read of a cut file is what the whole file says, or
// nothing.
TEST(StillDates, SurviveDamagedFilesSilently) {
  testing::TemporaryFolder folder;
  for (StillKind kind : {StillKind::heic, StillKind::jpeg}) {
    std::string whole = testing::readFile(
        testing::makeLivePhoto(folder.path(), "IMG_0001", kStillTakenInTokyo, {.still = kind})
            .still);
    SCOPED_TRACE(kind == StillKind::heic ? "HEIC" : "JPEG");
    std::string printed = testing::standardErrorDuring([&] {
      // Each of the three tags is judged on its own. A cut that keeps the date but loses the
      // offset passes, as long as nothing read differs from the whole file.
      for (std::size_t length = 0; length < whole.size(); ++length) {
        StillDates read = readStillDates(testing::memoryFile(whole.substr(0, length)).get());
        for (const auto& [tag, full] :
             {std::pair{read.dateTimeOriginal, kTakenInTokyoRead.dateTimeOriginal},
              std::pair{read.subSecTimeOriginal, kTakenInTokyoRead.subSecTimeOriginal},
              std::pair{read.offsetTimeOriginal, kTakenInTokyoRead.offsetTimeOriginal}}) {
          if (!tag.empty() && tag != full) {
            ADD_FAILURE() << "cut at " << length << ": " << tag;
          }
        }
      }
      // A different fixed seed from the movie test, repeated every run.
      std::mt19937 random(20210101);
      std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
      std::uniform_int_distribution<int> byte(0, 255);
      // One to four bytes change per variant, cycling with variant % 4; the result is ignored and
      // only crashes or printing fail.
      for (int variant = 0; variant < 2000; ++variant) {
        std::string damaged = whole;
        for (int change = 0; change <= variant % 4; ++change) {
          damaged[position(random)] = static_cast<char>(byte(random));
        }
        readStillDates(testing::memoryFile(damaged).get());
      }
    });
    EXPECT_EQ(printed, "");
  }
}

struct DetailsCase {
  const char* name;
  StillKind kind;
  testing::LivePhotoTags tags;
  StillDetails expected;
};

TEST(StillDetailsOfRealFiles, CameraSizeAndPlaceAsExiftoolWroteThem) {
  // GPS "-33.8568,-151.2153" is south and west, so both expected coordinates are negative. Every
  // row expects 64x48, the size make_live_photo.sh writes, with or without tags.
  const DetailsCase rows[] = {
      {"jpeg, north and east",
       StillKind::jpeg,
       {.make = "Apple", .model = "iPhone 15 Pro", .gps = "39.9042,116.4074"},
       {.make = "Apple",
        .model = "iPhone 15 Pro",
        .width = 64,
        .height = 48,
        .position = GeoPosition{39.9042, 116.4074}}},
      {"heic, south and west",
       StillKind::heic,
       {.make = "Apple", .model = "iPhone 12", .gps = "-33.8568,-151.2153"},
       {.make = "Apple",
        .model = "iPhone 12",
        .width = 64,
        .height = 48,
        .position = GeoPosition{-33.8568, -151.2153}}},
      {"jpeg without camera or place", StillKind::jpeg, {}, {.width = 64, .height = 48}},
      {"heic without camera or place", StillKind::heic, {}, {.width = 64, .height = 48}},
  };
  for (const DetailsCase& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TemporaryFolder folder;
    std::filesystem::path still =
        testing::makeLivePhoto(folder.path(), "IMG_0001", kStillTakenInTokyo, {.still = row.kind},
                               row.tags)
            .still;
    StillDetails read = readStillDetails(testing::openForReading(still).get());
    EXPECT_EQ(read.dates, kTakenInTokyoRead);
    EXPECT_EQ(read.make, row.expected.make);
    EXPECT_EQ(read.model, row.expected.model);
    EXPECT_EQ(read.width, row.expected.width);
    EXPECT_EQ(read.height, row.expected.height);
    // ASSERT stops the row before position is dereferenced when only one side has it.
    ASSERT_EQ(read.position.has_value(), row.expected.position.has_value());
    if (read.position) {
      // Exif keeps seconds to hundredths: a few metres.
      EXPECT_NEAR(read.position->latitude, row.expected.position->latitude, 1e-5);
      EXPECT_NEAR(read.position->longitude, row.expected.position->longitude, 1e-5);
    }
  }
}

TEST(StillDetailsOfRealFiles, NothingForAFileThatIsNoStill) {
  EXPECT_EQ(readStillDetails(testing::memoryFile("not a picture").get()), StillDetails{});
  // Five bytes: JPEG start, an APP1 marker and the first byte of its length, cut before the
  // second.
  EXPECT_EQ(readStillDetails(testing::memoryFile(std::string("\xFF\xD8\xFF\xE1\x00", 5)).get()),
            StillDetails{});
}

}  // namespace
}  // namespace pairwell::media
