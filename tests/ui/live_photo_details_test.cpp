// What the large view's information panel tells of a Live Photo, read from real halves.
#include "ui/live_photo_details.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "media/media_fixtures.h"
#include "support/temporary_folder.h"
#include "ui/library_grid_layout.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(DetailTexts, SizesLengthsPlacesAndCodecs) {
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
  } rows[] = {
      {"bytes", fileSizeText(37), "37 字节"},
      {"just under a kilobyte", fileSizeText(999), "999 字节"},
      {"kilobytes with a decimal", fileSizeText(2'450), "2.5 KB"},
      {"hundreds of kilobytes", fileSizeText(512'300), "512 KB"},
      {"megabytes", fileSizeText(2'400'000), "2.4 MB"},
      {"gigabytes", fileSizeText(12'000'000'000), "12 GB"},
      {"a Live Photo's movie", durationText(2.84), "2.8 秒"},
      {"tens of seconds", durationText(15.4), "15 秒"},
      {"minutes", durationText(65.2), "1 分 5 秒"},
      {"north and east", positionText({39.9042, 116.4074}), "39.9042° N, 116.4074° E"},
      {"south and west", positionText({-33.85681, -151.21529}), "33.8568° S, 151.2153° W"},
      {"the equator at Greenwich", positionText({0, 0}), "0.0000° N, 0.0000° E"},
      {"H.264", codecText("h264"), "H.264"},
      {"HEVC", codecText("hevc"), "HEVC"},
      {"AAC", codecText("aac"), "AAC"},
      {"another, in capitals", codecText("vp9"), "VP9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.text, row.expected);
  }
}

class LivePhotoDetailsTest : public ::testing::Test {
 protected:
  // Sets the file's time to 2021-01-01 00:30:00 UTC, which this computer's clock shows as such.
  static void touchNewYear(const std::filesystem::path& file) {
    timespec times[2] = {{testing::kNewYearClock, 0}, {testing::kNewYearClock, 0}};
    // ASSERT_EQ in a void helper returns only from the helper, so a failed touch is reported but
    // the calling test goes on running.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }

  // Holds the zone at UTC for as long as the fixture lives, so the clock values below print as the
  // same wall times on any machine.
  testing::ScopedTimeZone utc_{"UTC"};
  testing::TemporaryFolder folder_;
};

TEST_F(LivePhotoDetailsTest, EverythingTheHalvesSayInOrder) {
  testing::LivePhotoFiles files = testing::makeLivePhoto(
      folder_.path() / "2021-01-01", "IMG_0001",
      {.taken = "2021:01:01 00:30:00", .creationDate = "2021-01-01T00:30:00+0000"},
      {.still = testing::StillKind::jpeg},
      {.make = "Apple",
       .model = "iPhone 15 Pro",
       .gps = "39.9042,116.4074",
       .contentIdentifier = "8D3B6A4C-1F2E-4B5A-9C8D-7E6F5A4B3C2D"});
  // Both halves get the same modification time, so both modification lines read 00:30, while the
  // taken line reads one minute later.
  touchNewYear(files.still);
  touchNewYear(files.movie);
  // takenClock is the stamp plus 60 seconds, so the taken line shows 00:31 rather than the still's
  // own 00:30 taken tag: that line comes from the catalogue item, not from the file.
  photos::LibraryItem item{.id = 1,
                           .takenClock = testing::kNewYearClock + 60,
                           .day = {2021, 1, 1},
                           .folder = "2021-01-01",
                           .photoName = "IMG_0001.JPG",
                           .videoName = "IMG_0001.MOV"};

  LivePhotoFacts facts = readLivePhotoFacts(item, folder_.path());
  // ASSERT rather than EXPECT, because the checks below dereference both optional file records.
  ASSERT_TRUE(facts.stillFile && facts.movieFile);
  // Compared with the size on disk rather than a literal, so the check holds whatever byte count
  // the fixture writes.
  EXPECT_EQ(facts.stillFile->bytes,
            static_cast<std::int64_t>(std::filesystem::file_size(files.still)));

  // ElementsAre checks order as well as content; the size line joins the photo's and then the
  // movie's fileSizeText, built from the byte counts just read.
  EXPECT_THAT(
      detailLines(item, facts),
      ElementsAre(DetailLine{"拍摄时间", "2021年1月1日 00:31"},
                  DetailLine{"照片修改时间", "2021年1月1日 00:30"},
                  DetailLine{"视频修改时间", "2021年1月1日 00:30"},
                  DetailLine{"相机", "Apple iPhone 15 Pro"}, DetailLine{"尺寸", "64 × 48"},
                  DetailLine{"文件大小", "照片 " + fileSizeText(facts.stillFile->bytes) +
                                             "，视频 " + fileSizeText(facts.movieFile->bytes)},
                  DetailLine{"时长", "0.3 秒"}, DetailLine{"编码", "H.264"},
                  DetailLine{"内容标识符", "8D3B6A4C-1F2E-4B5A-9C8D-7E6F5A4B3C2D"},
                  DetailLine{"位置", "39.9042° N, 116.4074° E"}));
}

TEST_F(LivePhotoDetailsTest, WhatIsNotKnownIsNotTold) {
  // A HEIC without camera or place, its movie gone.
  testing::LivePhotoFiles files =
      testing::makeLivePhoto(folder_.path() / "2021-01-01", "IMG_0002", {});
  // The item still names IMG_0002.MOV, so readLivePhotoFacts has to cope with a half that is
  // missing on disk.
  std::filesystem::remove(files.movie);
  touchNewYear(files.still);
  photos::LibraryItem item{.id = 2,
                           .takenClock = testing::kNewYearClock,
                           .day = {2021, 1, 1},
                           .folder = "2021-01-01",
                           .photoName = "IMG_0002.HEIC",
                           .videoName = "IMG_0002.MOV"};

  LivePhotoFacts facts = readLivePhotoFacts(item, folder_.path());
  // With no movie record, the expected lines drop the movie's modification time, duration and
  // codec, and the size line names the photo only; camera, identifier and place are absent because
  // the still carries none.
  EXPECT_FALSE(facts.movieFile);
  EXPECT_THAT(
      detailLines(item, facts),
      ElementsAre(DetailLine{"拍摄时间", "2021年1月1日 00:30"},
                  DetailLine{"照片修改时间", "2021年1月1日 00:30"}, DetailLine{"尺寸", "64 × 48"},
                  DetailLine{"文件大小", "照片 " + fileSizeText(facts.stillFile->bytes)}));
}

TEST(LivePhotoDetails, CamerasThatNameTheirMakerInTheModelAreNotToldTwice) {
  struct Row {
    const char* name;
    std::string make;
    std::string model;
    std::vector<DetailLine> expected;
  } rows[] = {
      {"make and model", "Apple", "iPhone 12", {{"相机", "Apple iPhone 12"}}},
      {"the make in the model", "Canon", "Canon EOS R5", {{"相机", "Canon EOS R5"}}},
      {"the make alone", "Apple", "", {{"相机", "Apple"}}},
      {"the model alone", "", "Pixel 8", {{"相机", "Pixel 8"}}},
      {"neither", "", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LivePhotoFacts facts;
    facts.still.make = row.make;
    facts.still.model = row.model;
    // A default item still yields the taken-time line first, so each row strips it before
    // comparing; the "neither" row then expects no camera line at all. The Canon row shows that a
    // model that already begins with the make is shown alone.
    std::vector<DetailLine> lines = detailLines({}, facts);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().label, "拍摄时间") << "always known, from the catalogue";
    lines.erase(lines.begin());
    EXPECT_EQ(lines, row.expected);
  }
}

}  // namespace
}  // namespace pairwell
