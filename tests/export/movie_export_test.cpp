/*
 * Checks that movieAsMp4 turns a fixture-made movie into an MP4, and that unreadable input raises
 * an Error with a fixed description. Parameterised rows vary the codec, the sound, a timecode
 * track, the rotation and where the index sits. For each row, ffprobe's view of the written copy
 * must match the row's stream list and keep the source's duration, turn and creation time. The
 * failure test writes every bad input under the one name IMG_0002.MOV, so every expected text
 * names that file.
 */
#include "export/movie_export.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "export_fixtures.h"
#include "support/temporary_folder.h"

namespace pairwell::exporting {
namespace {

using testing::HalvesOptions;
using testing::makeHalves;
using testing::MovieCodec;
using testing::MovieFacts;
using testing::OpenedHalf;
using testing::probeMovie;

// One case of the parameterised test: fixture options and the streams ffprobe must list for the
// copy, in that order.
struct MovieRow {
  const char* name;
  HalvesOptions options;
  std::vector<std::string> streams;

  // Lets gtest print a row by its name instead of dumping its bytes.
  friend void PrintTo(const MovieRow& row, std::ostream* out) { *out << row.name; }
};

class MovieExportTest : public ::testing::TestWithParam<MovieRow> {
 protected:
  pairwell::testing::TemporaryFolder folder_;
};

TEST_P(MovieExportTest, CopiesPictureAndSoundIntoAnMp4) {
  const MovieRow& row = GetParam();
  auto movie = makeHalves(folder_, "IMG_0001", row.options).movie;
  Mp4Movie mp4 = movieAsMp4(OpenedHalf(movie).file());
  EXPECT_EQ(mp4.stillTimeUs, -1);
  // An MP4 file: an ftyp box first, whose major brand is ISO's, not QuickTime's.
  ASSERT_GE(mp4.bytes.size(), 12u);
  // Bytes 4 to 11 are the first box's type and major brand; offset 4 skips the box's size field.
  EXPECT_EQ(mp4.bytes.substr(4, 8), "ftypisom");
  std::filesystem::path copy = folder_.write("IMG_0001.mp4", mp4.bytes);
  MovieFacts source = probeMovie(movie);
  MovieFacts copied = probeMovie(copy);
  EXPECT_EQ(copied.streams, row.streams);
  // Durations may differ by up to 0.05, allowing for rounding in the new container.
  EXPECT_NEAR(copied.duration, source.duration, 0.05);
  EXPECT_EQ(copied.turn, source.turn);
  // Reads the container-level creation_time tag as bare CSV text, so the raw outputs for source
  // and copy can be compared directly.
  auto creationTime = [](const std::filesystem::path& file) {
    return testing::toolOutput({"ffprobe", "-v", "error", "-show_entries",
                                "format_tags=creation_time", "-of", "csv=p=0", file.native()});
  };
  EXPECT_EQ(creationTime(copy), creationTime(movie));
}

// Test names come from row.name, so every name must stay a valid gtest identifier (letters,
// digits, underscores). The timecode row expects the same two streams as a plain movie, so an
// extra timecode track must not reach the copy.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieExportTest,
    ::testing::Values(
        MovieRow{"h264_with_sound", {}, {"video h264 avc1", "audio aac mp4a"}},
        MovieRow{
            "hevc_with_sound", {.codec = MovieCodec::hevc}, {"video hevc hvc1", "audio aac mp4a"}},
        MovieRow{"h264_silent", {.sound = false}, {"video h264 avc1"}},
        MovieRow{"hevc_silent", {.codec = MovieCodec::hevc, .sound = false}, {"video hevc hvc1"}},
        MovieRow{
            "timecode_track_left_out", {.timecode = true}, {"video h264 avc1", "audio aac mp4a"}},
        MovieRow{"turned_upright", {.turned = 90}, {"video h264 avc1", "audio aac mp4a"}},
        MovieRow{"index_first",
                 {.codec = MovieCodec::hevc, .faststart = true},
                 {"video hevc hvc1", "audio aac mp4a"}}),
    [](const ::testing::TestParamInfo<MovieRow>& info) { return std::string(info.param.name); });

TEST(MovieExportFailureTest, WhatIsNoReadableMovieIsAnErrorNamingIt) {
  pairwell::testing::TemporaryFolder folder;
  auto halves = makeHalves(folder, "IMG_0001");
  std::string movie = pairwell::testing::readFile(halves.movie);
  // A second pair under another name, so IMG_0001's files stay intact; faststart puts the index
  // ahead of the samples.
  std::string indexFirst = pairwell::testing::readFile(
      makeHalves(folder, "IMG_0003", {.sound = false, .faststart = true}).movie);
  // A one-second sine tone with no video, made with ffmpeg's lavfi source, to give a movie with no
  // picture.
  testing::toolOutput({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440", "-t",
                       "1", "-c:a", "aac", "-f", "mov", (folder / "sound.mov").native()});
  // Deterministic filler bytes that no reader should take as a movie.
  std::string garbage(100000, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) {
    garbage[i] = static_cast<char>((i * 7919 + i / 13) & 0xFF);
  }
  // Halving a movie whose index comes last drops the index; cutting an index-first movie at 3/5,
  // or by one byte, keeps the index but loses sample data.
  struct Row {
    const char* name;
    std::string bytes;
    std::string text;
  } rows[] = {
      {"cut before its index", movie.substr(0, movie.size() / 2),
       "无法把“IMG_0002.MOV”转换为 MP4：文件已损坏"},
      {"index first, cut inside its samples", indexFirst.substr(0, indexFirst.size() * 3 / 5),
       "无法把“IMG_0002.MOV”转换为 MP4：文件已损坏"},
      {"index first, cut after a sample", indexFirst.substr(0, indexFirst.size() - 1),
       "无法把“IMG_0002.MOV”转换为 MP4：文件已损坏"},
      {"only its first box", movie.substr(0, 40), "无法把“IMG_0002.MOV”转换为 MP4：文件已损坏"},
      {"sound without picture", pairwell::testing::readFile(folder / "sound.mov"),
       "无法把“IMG_0002.MOV”转换为 MP4：影片中没有画面"},
      {"garbage", garbage, "无法把“IMG_0002.MOV”转换为 MP4：不是 QuickTime 或 MP4 影片"},
      {"a photo", pairwell::testing::readFile(halves.still),
       "无法把“IMG_0002.MOV”转换为 MP4：不是 QuickTime 或 MP4 影片"},
      {"an empty file", "", "无法把“IMG_0002.MOV”转换为 MP4：不是 QuickTime 或 MP4 影片"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row overwrites the same file, so every expected text names IMG_0002.MOV.
    std::filesystem::path file = folder.write("IMG_0002.MOV", row.bytes);
    try {
      movieAsMp4(OpenedHalf(file).file());
      // Reached only when the export returned normally instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.description(), row.text);
    }
  }
}

}  // namespace
}  // namespace pairwell::exporting
