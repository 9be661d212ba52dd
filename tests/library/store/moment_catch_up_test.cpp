// Libraries by the day each Live Photo was taken: real halves filed by their dates, and a library
// of the previous version, everything in the folders of the days it was imported, brought
// forward without a file moved.
#include "library/store/moment_catch_up.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "library/store/catalogue_reader.h"
#include "library/store/change_set_helpers.h"
#include "library/store/library_listing.h"
#include "library/store/library_opening.h"
#include "media/media_fixtures.h"
#include "support/workers.h"

namespace pairwell::photos {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LivePhotoDates;
using testing::LivePhotoShape;
using testing::StillKind;

class CaptureDaysTest : public testing::LibraryStoreTest {
 protected:
  // Real halves STEM.HEIC (or .JPG) and STEM.MOV in the sources, saying `dates`.
  testing::SourcePair livePhoto(const std::string& stem, const LivePhotoDates& dates,
                                StillKind still = StillKind::heic) {
    testing::LivePhotoFiles files = testing::makeLivePhoto(in_, stem, dates, {still});
    return {files.still, files.movie};
  }

  // Where the catalogue says each Live Photo is and on which day, in grid order.
  std::vector<std::string> listed() {
    std::vector<std::string> lines;
    for (const LibraryItem& item : CatalogueReader::open(library_)->livePhotos()) {
      lines.push_back(isoDayText(item.day) + " " + item.folder + "/" + item.photoName);
    }
    return lines;
  }

  // This computer is in Los Angeles, far from where the Live Photos were taken.
  testing::ScopedTimeZone zone_{"America/Los_Angeles"};
};

TEST_F(CaptureDaysTest, EachLivePhotoGoesToTheDayItWasTakenOnTheClockWhereItWasTaken) {
  std::vector<testing::SourcePair> pairs = {
      // Taken at half past midnight in Tokyo: the movie's UTC day is the day before.
      livePhoto("IMG_0001", {"2021:01:01 00:30:00", "250", "+09:00", "2021-01-01T00:30:00+0900",
                             "2020-12-31T15:30:00Z"}),
      // A clock without an offset is the clock where it was taken; the movie's UTC says the 5th.
      livePhoto("IMG_0002", {"2019:07:04 18:32:00", "", "", "", "2019-07-05T01:32:00Z"},
                StillKind::jpeg),
      // Only the movie says when, with its offset.
      livePhoto("IMG_0003", {"", "", "", "2018-03-10T23:10:00-0500", "2018-03-11T04:10:00Z"}),
      // Only the movie's header, in UTC: read on this computer's clock.
      livePhoto("IMG_0004", {"", "", "", "", "2017-06-01T06:00:00Z"}),
  };
  testing::SourcePair undated = livePhoto("IMG_0005", {});
  testing::takeOn(undated, {2016, 2, 29});
  pairs.push_back(undated);

  std::vector<Placement> placements = testing::addTaken(library_, pairs);

  EXPECT_THAT(placements, ElementsAre(testing::added(library_ / "2021-01-01", "IMG_0001", "HEIC"),
                                      testing::added(library_ / "2019-07-04", "IMG_0002"),
                                      testing::added(library_ / "2018-03-10", "IMG_0003", "HEIC"),
                                      testing::added(library_ / "2017-05-31", "IMG_0004", "HEIC"),
                                      testing::added(library_ / "2016-02-29", "IMG_0005", "HEIC")));
  EXPECT_THAT(
      listed(),
      ElementsAre("2021-01-01 2021-01-01/IMG_0001.HEIC", "2019-07-04 2019-07-04/IMG_0002.JPG",
                  "2018-03-10 2018-03-10/IMG_0003.HEIC", "2017-05-31 2017-05-31/IMG_0004.HEIC",
                  "2016-02-29 2016-02-29/IMG_0005.HEIC"));
  // The catalogue keeps the moment: UTC, its fraction, the offset and where it was read.
  OpenLibrary opened = openLibrary(library_, {});
  sqlite::Statement row = opened.catalogue->connection().prepare(
      "SELECT taken_utc, taken_nanos, taken_offset, taken_source, taken_clock FROM live_photos"
      " WHERE photo_name = ?");
  row.bindBlob(1, "IMG_0001.HEIC");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.int64(0), 1609428600);  // 2020-12-31 15:30:00 UTC
  EXPECT_EQ(row.int64(1), 250000000);
  EXPECT_EQ(row.int64(2), 9 * 3600);
  EXPECT_EQ(row.int64(3), static_cast<std::int64_t>(media::CaptureSource::stillWithOffset));
  EXPECT_EQ(row.int64(4), testing::kNewYearClock);

  // The same Live Photos again are where they were taken.
  EXPECT_EQ(testing::addTaken(library_, {pairs[0]}).front().outcome, Placement::Outcome::kept);
}

TEST_F(CaptureDaysTest, ALibraryOfThePreviousVersionIsBroughtForwardWithNothingMoved) {
  // The previous version filed everything under the day of the import.
  std::vector<testing::SourcePair> pairs;
  for (int i = 1; i <= 3; ++i) {
    std::string day = "2021-01-0" + std::to_string(i);
    pairs.push_back(
        livePhoto("IMG_000" + std::to_string(i),
                  {day.substr(0, 4) + ":" + day.substr(5, 2) + ":" + day.substr(8) + " 10:00:00",
                   "", "+01:00", "", ""}));
  }
  testing::fileInto(library_, "2026-12-17", pairs);
  testing::makePreviousVersion(library_);
  std::vector<std::string> tree = testing::libraryTreeOf(library_);

  // Opened by this version: brought up to date, each Live Photo on its import day until read.
  OpenLibrary opened = openLibrary(library_, {});
  EXPECT_THAT(listed(), ElementsAre("2026-12-17 2026-12-17/IMG_0001.HEIC",
                                    "2026-12-17 2026-12-17/IMG_0002.HEIC",
                                    "2026-12-17 2026-12-17/IMG_0003.HEIC"));
  EXPECT_EQ(opened.catalogue->countWithoutMoments(), 3);

  std::vector<std::pair<std::int64_t, std::int64_t>> heard;
  readMissingMoments(
      *opened.catalogue, opened.folder.get(), &testing::workers(), {},
      [&heard](std::int64_t done, std::int64_t total) { heard.emplace_back(done, total); });

  EXPECT_THAT(listed(), ElementsAre("2021-01-03 2026-12-17/IMG_0003.HEIC",
                                    "2021-01-02 2026-12-17/IMG_0002.HEIC",
                                    "2021-01-01 2026-12-17/IMG_0001.HEIC"));
  EXPECT_THAT(heard, ElementsAre(std::pair<std::int64_t, std::int64_t>{3, 3}));
  EXPECT_EQ(opened.catalogue->countWithoutMoments(), 0);
  EXPECT_EQ(testing::libraryTreeOf(library_), tree) << "no file moved or renamed";
}

TEST_F(CaptureDaysTest, ListingAnEarlierLibraryReadsItsMomentsAndAStopIsTakenUpLater) {
  std::vector<testing::SourcePair> pairs;
  std::vector<CalendarDay> days;
  for (int i = 0; i < 300; ++i) {
    testing::SourcePair pair = testing::writePair(in_, "IMG_" + std::to_string(1000 + i),
                                                  "photo " + std::to_string(i), "movie");
    days.push_back({2020, 1 + i % 12, 1 + i % 28});
    testing::takeOn(pair, days.back());
    pairs.push_back(pair);
  }
  std::sort(days.rbegin(), days.rend());
  testing::fileInto(library_, "2026-12-17", pairs);
  testing::makePreviousVersion(library_);

  // Stopped after its first batch, the reading keeps what it recorded.
  OpenLibrary opened = openLibrary(library_, {});
  int batches = 0;
  EXPECT_THROW(
      readMissingMoments(
          *opened.catalogue, opened.folder.get(), nullptr, [&batches] { return batches > 0; },
          [&batches](std::int64_t, std::int64_t) { ++batches; }),
      Cancelled);
  std::int64_t left = opened.catalogue->countWithoutMoments();
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 300);

  std::vector<CalendarDay> listed;
  for (const LibraryItem& item : listLibrary(library_, {}, &testing::workers())) {
    listed.push_back(item.day);
  }
  EXPECT_EQ(listed, days);
  EXPECT_EQ(openLibrary(library_, {}).catalogue->countWithoutMoments(), 0);
}

TEST_F(CaptureDaysTest, ALivePhotoAddedByHandGetsItsMomentWhenTheCatalogueCatchesUp) {
  testing::addTaken(library_, {testing::writePair(in_, "IMG_0001", "photo", "movie")});
  testing::LivePhotoFiles files = testing::makeLivePhoto(
      library_ / "Holidays", "IMG_0099", {"2021:01:01 00:30:00", "", "+09:00", "", ""});

  std::vector<LibraryItem> items = listLibrary(library_, {});

  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items.back().folder, "Holidays");
  EXPECT_EQ(items.back().day, (CalendarDay{2021, 1, 1}));
  EXPECT_EQ(items.back().takenClock, testing::kNewYearClock);
}

}  // namespace
}  // namespace pairwell::photos
