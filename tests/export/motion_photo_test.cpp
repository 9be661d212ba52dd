/*
 * Tests motionPhoto, which joins an opened still and movie into one file: an upright JPEG followed
 * by an MP4, described by Motion Photo XMP. The parameterised test makes real halves, reads the
 * result back with exiftool, libturbojpeg and ffprobe, and splits it at the end found by
 * jpegLength. The other tests check that an upright JPEG keeps its scan bytes, that only the given
 * descriptors are read and their offsets are left as they were, that threads get identical output,
 * and that the error names the half that failed.
 */
#include "export/motion_photo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "base/error.h"
#include "export_fixtures.h"
#include "support/temporary_folder.h"

namespace pairwell::exporting {
namespace {

using testing::decodedJpeg;
using testing::exifToolTags;
using testing::HalvesOptions;
using testing::jpegLength;
using testing::makeHalves;
using testing::MovieCodec;
using testing::OpenedHalf;
using testing::probeMovie;
using testing::showsMarkUpright;
using testing::StillKind;
using testing::valuesOf;

std::string motionPhotoOf(const testing::Halves& halves) {
  // The OpenedHalf temporaries live until the end of the full expression, so both descriptors stay
  // open while motionPhoto reads them.
  return motionPhoto(OpenedHalf(halves.still).file(), OpenedHalf(halves.movie).file());
}

struct PairRow {
  const char* name;
  HalvesOptions options;
  // The still's size as it is shown, and the movie's streams that an MP4 holds.
  int width;
  int height;
  std::vector<std::string> streams;

  // Lets gtest name a failing row by its name instead of dumping its bytes.
  friend void PrintTo(const PairRow& row, std::ostream* out) { *out << row.name; }
};

class MotionPhotoTest : public ::testing::TestWithParam<PairRow> {
 protected:
  pairwell::testing::TemporaryFolder folder_;
};

TEST_P(MotionPhotoTest, IsTheUprightStillThenTheMovieAsItsXmpDescribes) {
  const PairRow& row = GetParam();
  HalvesOptions options = row.options;
  // The row's size replaces the one in the options, so the requested and expected sizes cannot
  // drift apart.
  options.size = std::to_string(row.width) + "x" + std::to_string(row.height);
  auto halves = makeHalves(folder_, "IMG_0001", options);
  std::string photo = motionPhotoOf(halves);
  std::filesystem::path file = folder_.write("IMG_0001.MP.jpg", photo);

  // What Android galleries read: the XMP of Google's Motion Photo format 1.0.
  auto tags = exifToolTags(file);
  EXPECT_EQ(valuesOf(tags, "XMP-GCamera:MotionPhoto"), std::vector<std::string>{"1"});
  EXPECT_EQ(valuesOf(tags, "XMP-GCamera:MotionPhotoVersion"), std::vector<std::string>{"1"});
  EXPECT_EQ(valuesOf(tags, "XMP-GCamera:MotionPhotoPresentationTimestampUs"),
            std::vector<std::string>{"-1"});
  EXPECT_EQ(valuesOf(tags, "XMP-Container:DirectoryItemMime"),
            (std::vector<std::string>{"image/jpeg", "video/mp4"}));
  EXPECT_EQ(valuesOf(tags, "XMP-Container:DirectoryItemSemantic"),
            (std::vector<std::string>{"Primary", "MotionPhoto"}));
  EXPECT_EQ(valuesOf(tags, "XMP-Container:DirectoryItemPadding"), std::vector<std::string>{"0"});
  std::size_t jpegEnd = jpegLength(photo);
  // Without a found end, the splits below would be meaningless, so the test stops here.
  ASSERT_GT(jpegEnd, 0u);
  // The primary item has length 0, and the movie's length is everything after the JPEG: a
  // 50000-byte file whose JPEG ends at 30000 gives 20000.
  EXPECT_EQ(valuesOf(tags, "XMP-Container:DirectoryItemLength"),
            (std::vector<std::string>{"0", std::to_string(photo.size() - jpegEnd)}));

  // The JPEG: upright, shown as stored, with the capture date.
  testing::Picture picture = decodedJpeg(photo.substr(0, jpegEnd));
  EXPECT_EQ(picture.width, row.width);
  EXPECT_EQ(picture.height, row.height);
  EXPECT_TRUE(showsMarkUpright(picture));
  // The pixels are already upright, so the orientation tag must say they are shown as stored.
  EXPECT_EQ(valuesOf(tags, "IFD0:Orientation"), std::vector<std::string>{"1"});
  EXPECT_EQ(valuesOf(tags, "ExifIFD:DateTimeOriginal"),
            std::vector<std::string>{std::string(testing::kTaken)});
  EXPECT_EQ(valuesOf(tags, "ExifIFD:OffsetTimeOriginal"),
            std::vector<std::string>{std::string(testing::kTakenOffset)});

  // The movie after it, cut from the end.
  std::filesystem::path movie = folder_.write("IMG_0001.cut.mp4", photo.substr(jpegEnd));
  testing::MovieFacts cut = probeMovie(movie);
  EXPECT_EQ(cut.streams, row.streams);
  // The cut movie may differ from the source by up to 50 milliseconds.
  EXPECT_NEAR(cut.duration, probeMovie(halves.movie).duration, 0.05);
}

// Each row is named for test output by its name field. The last row's 90x60 is not a multiple of 8
// on either side, so the turned picture has partial blocks at its edges.
INSTANTIATE_TEST_SUITE_P(
    Pairs, MotionPhotoTest,
    ::testing::Values(
        PairRow{"heic_h264_with_sound", {}, 96, 64, {"video h264 avc1", "audio aac mp4a"}},
        PairRow{"heic_hevc_with_sound",
                {.codec = MovieCodec::hevc},
                96,
                64,
                {"video hevc hvc1", "audio aac mp4a"}},
        PairRow{"heic_hevc_silent",
                {.codec = MovieCodec::hevc, .sound = false},
                96,
                64,
                {"video hevc hvc1"}},
        PairRow{"jpeg_upright_h264_silent",
                {.still = StillKind::jpeg, .sound = false},
                96,
                64,
                {"video h264 avc1"}},
        PairRow{"jpeg_turned_hevc_with_sound",
                {.still = StillKind::jpeg, .orientation = 6, .codec = MovieCodec::hevc},
                96,
                64,
                {"video hevc hvc1", "audio aac mp4a"}},
        PairRow{"jpeg_turned_in_part_blocks_h264_with_sound_and_timecode",
                {.still = StillKind::jpeg, .orientation = 8, .timecode = true},
                90,
                60,
                {"video h264 avc1", "audio aac mp4a"}}),
    [](const ::testing::TestParamInfo<PairRow>& info) { return std::string(info.param.name); });

class MotionPhotoHalvesTest : public ::testing::Test {
 protected:
  pairwell::testing::TemporaryFolder folder_;
};

TEST_F(MotionPhotoHalvesTest, AnUprightJpegKeepsItsPictureBytes) {
  auto halves = makeHalves(folder_, "IMG_0001", {.still = StillKind::jpeg});
  std::string photo = motionPhotoOf(halves);
  std::string still = pairwell::testing::readFile(halves.still);
  // Only metadata was added: the picture's coded data, from its last segment on, is the same.
  std::string_view scan = std::string_view(still).substr(still.rfind("\xFF\xDA"));
  // The unchanged scan bytes must appear inside the output's JPEG part.
  EXPECT_NE(std::string_view(photo).substr(0, jpegLength(photo)).find(scan),
            std::string_view::npos);
}

TEST_F(MotionPhotoHalvesTest, ReadsOnlyThroughTheDescriptorsItIsGiven) {
  auto halves = makeHalves(folder_, "IMG_0001");
  std::string expected = motionPhotoOf(halves);
  OpenedHalf still(halves.still);
  OpenedHalf movie(halves.movie);
  // Gone by name, and read from where the caller left them: the export opens nothing again and
  // moves no offset.
  std::filesystem::remove(halves.still);
  std::filesystem::remove(halves.movie);
  // Offsets are moved away from 0 so that any read depending on them, or any change to them, would
  // show.
  ASSERT_EQ(::lseek(still.fd(), 5, SEEK_SET), 5);
  ASSERT_EQ(::lseek(movie.fd(), 7, SEEK_SET), 7);
  // The result must equal the one made from freshly opened files, so the offsets did not affect
  // what was read.
  EXPECT_EQ(motionPhoto(still.file(), movie.file()), expected);
  EXPECT_EQ(::lseek(still.fd(), 0, SEEK_CUR), 5);
  EXPECT_EQ(::lseek(movie.fd(), 0, SEEK_CUR), 7);
}

TEST_F(MotionPhotoHalvesTest, ConvertsOnSeveralThreadsAtOnceAsOnOne) {
  std::vector<testing::Halves> pairs = {
      makeHalves(folder_, "IMG_0001"),
      makeHalves(folder_, "IMG_0002", {.still = StillKind::jpeg, .orientation = 3}),
  };
  std::vector<std::string> expected;
  for (const auto& pair : pairs) {
    expected.push_back(motionPhotoOf(pair));
  }
  // Four threads, each running 3 rounds over 2 pairs, make 6 photos per thread.
  constexpr int kThreads = 4;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (const auto& pair : pairs) {
          made[static_cast<std::size_t>(t)].push_back(motionPhotoOf(pair));
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const auto& photos : made) {
    ASSERT_EQ(photos.size(), 6u);
    for (std::size_t i = 0; i < photos.size(); ++i) {
      // Photo i came from pair i % 2. Comparing with == keeps a mismatch from printing the photos'
      // bytes.
      EXPECT_TRUE(photos[i] == expected[i % 2]) << "photo " << i;
    }
  }
}

TEST_F(MotionPhotoHalvesTest, AHalfThatCannotBeConvertedIsNamed) {
  auto halves = makeHalves(folder_, "IMG_0001");
  std::filesystem::path brokenStill = folder_.write("IMG_0002.HEIC", "not a picture");
  std::filesystem::path brokenMovie = folder_.write("IMG_0002.MOV", "not a movie");
  struct Row {
    const char* name;
    std::filesystem::path still;
    std::filesystem::path movie;
    std::string text;
  } rows[] = {
      {"the still", brokenStill, halves.movie,
       "无法把“IMG_0002.HEIC”转换为 JPEG：不是 HEIC 或 JPEG 照片"},
      {"the movie", halves.still, brokenMovie,
       "无法把“IMG_0002.MOV”转换为 MP4：不是 QuickTime 或 MP4 影片"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      // The braced pair builds a Halves from the row's paths.
      motionPhotoOf({row.still, row.movie});
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      // The description names the broken half and the format it was being converted to.
      EXPECT_EQ(error.description(), row.text);
    }
  }
}

}  // namespace
}  // namespace pairwell::exporting
