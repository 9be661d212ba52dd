/*
 * Checks captureMomentOf, which reads the dates inside the open still and movie of a Live Photo
 * and picks one capture moment. Each test builds the pair with makeLivePhoto, opens both halves
 * and the still's status through openHalves, and pins TZ with ScopedTimeZone so readings on this
 * computer's clock repeat. The cases cover where the moment comes from as data is taken away half
 * by half, a descriptor of -1 for a missing half, a file time that cannot be real, and four
 * threads reading two pairs at once.
 */
#include "media/capture_moment_reading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media/media_fixtures.h"
#include "support/temporary_folder.h"

namespace pairwell::media {
namespace {

using testing::LivePhotoDates;
using testing::StillKind;

using testing::kHour;
using testing::kImportedAt;

// The halves of one Live Photo, open as the library opens them.
struct OpenHalves {
  UniqueFd still;
  UniqueFd movie;
  // openHalves fills this from the still's descriptor. The modification time set by setModified
  // reaches captureMomentOf through it.
  struct stat stillStatus {};
};

// The stat result is written into the struct being returned, so callers get both descriptors and
// the still's status together. A failed open or fstat is recorded as a test failure, but the
// halves are still returned.
OpenHalves openHalves(const testing::LivePhotoFiles& files) {
  OpenHalves halves{testing::openForReading(files.still), testing::openForReading(files.movie)};
  EXPECT_EQ(::fstat(halves.still.get(), &halves.stillStatus), 0);
  return halves;
}

// Sets the modification time of `file` to `seconds` since 1970.
void setModified(const std::filesystem::path& file, std::int64_t seconds) {
  // utimensat takes the access time first and the modification time second. Both get the same
  // whole second, with no nanoseconds.
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  // On failure, ASSERT_EQ returns only from this helper, so the calling test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class CaptureMomentOfTokyoNewYear : public ::testing::TestWithParam<const char*> {};

// The still's offset wins in either zone. The moment is the Tokyo clock minus 9 hours, and its day
// is the Tokyo day, 2021-01-01, although in UTC it is still 2020-12-31 15:30, as the movie header
// says.
TEST_P(CaptureMomentOfTokyoNewYear, BelongsToItsDayInTokyoWhereverImported) {
  testing::ScopedTimeZone zone(GetParam());
  testing::TemporaryFolder folder;
  for (StillKind kind : {StillKind::heic, StillKind::jpeg}) {
    SCOPED_TRACE(kind == StillKind::heic ? "HEIC" : "JPEG");
    OpenHalves halves = openHalves(testing::makeLivePhoto(folder.path(), "IMG_0001",
                                                          {.taken = "2021:01:01 00:30:00",
                                                           .offset = "+09:00",
                                                           .creationTime = "2020-12-31T15:30:00Z"},
                                                          {.still = kind}));
    CaptureMoment moment =
        captureMomentOf(halves.still.get(), halves.movie.get(), halves.stillStatus, kImportedAt);
    EXPECT_EQ(moment.source, CaptureSource::stillWithOffset);
    EXPECT_EQ(moment.utc, (Moment{testing::kNewYearClock - 9 * kHour, 0}));
    EXPECT_EQ(isoDayText(moment.day()), "2021-01-01");
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, CaptureMomentOfTokyoNewYear,
                         ::testing::Values("America/Los_Angeles", "Asia/Tokyo"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Generated test names may hold only letters, digits and underscores,
                           // so zone ids with "/" are mapped to fixed names.
                           return std::string(info.param) == "Asia/Tokyo" ? "Tokyo" : "LosAngeles";
                         });

// Each row takes away the source that won the row before. The movie header's 15:30 UTC is 07:30 in
// Los Angeles, so that row's day is 2020-12-31.
TEST(CaptureMomentOf, FallsBackHalfByHalf) {
  testing::ScopedTimeZone zone("America/Los_Angeles");
  testing::TemporaryFolder folder;
  struct Row {
    const char* name;
    LivePhotoDates dates;
    CaptureSource source;
    const char* day;
  } rows[] = {
      {"the movie's date when the still has none",
       {.creationDate = "2021-01-01T00:30:00+0900", .creationTime = "2020-12-31T15:30:00Z"},
       CaptureSource::movieCreationDate,
       "2021-01-01"},
      {"the still's clock when it gives no offset",
       {.taken = "2021:01:01 00:30:00", .creationTime = "2020-12-31T15:30:00Z"},
       CaptureSource::stillClock,
       "2021-01-01"},
      {"the movie header's moment, on this computer's clock",
       {.creationTime = "2020-12-31T15:30:00Z"},
       CaptureSource::movieCreationTime,
       "2020-12-31"},
      {"the still's modification time", {}, CaptureSource::stillModified, "2019-05-05"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::LivePhotoFiles files = testing::makeLivePhoto(folder.path(), "IMG_0001", row.dates);
    // 2019-05-05 10:00:00 UTC, 03:00 in Los Angeles.
    setModified(files.still, 1557050400);
    OpenHalves halves = openHalves(files);
    CaptureMoment moment =
        captureMomentOf(halves.still.get(), halves.movie.get(), halves.stillStatus, kImportedAt);
    EXPECT_EQ(moment.source, row.source);
    EXPECT_EQ(isoDayText(moment.day()), row.day);
  }
}

// In Tokyo the clock reading is the import moment plus 9 hours. No offset is claimed, because none
// came from the photo.
TEST(CaptureMomentOf, IsTheImportWhenNeitherHalfNorTheFileTimeSaysAnything) {
  testing::ScopedTimeZone zone("Asia/Tokyo");
  testing::TemporaryFolder folder;
  testing::LivePhotoFiles files = testing::makeLivePhoto(folder.path(), "IMG_0001", {});
  // A file time ten days after the import is no capture moment.
  setModified(files.still, kImportedAt.seconds + 10 * testing::kDay);
  OpenHalves halves = openHalves(files);
  EXPECT_EQ(
      captureMomentOf(halves.still.get(), halves.movie.get(), halves.stillStatus, kImportedAt),
      (CaptureMoment{kImportedAt, std::nullopt, kImportedAt.seconds + 9 * kHour,
                     CaptureSource::import}));
}

TEST(CaptureMomentOf, TakesWhatAHalfWithoutADescriptorCannotSay) {
  testing::ScopedTimeZone zone("Asia/Tokyo");
  testing::TemporaryFolder folder;
  OpenHalves halves = openHalves(testing::makeLivePhoto(
      folder.path(), "IMG_0001",
      {.taken = "2021:01:01 00:30:00", .creationDate = "2021-01-01T00:30:00+0900"}));
  // With no movie, the still's clock without an offset is all there is. With no still, the movie's
  // creation date still outranks the still's status that is passed along.
  EXPECT_EQ(captureMomentOf(halves.still.get(), -1, halves.stillStatus, kImportedAt).source,
            CaptureSource::stillClock);
  EXPECT_EQ(captureMomentOf(-1, halves.movie.get(), halves.stillStatus, kImportedAt).source,
            CaptureSource::movieCreationDate);
}

// Four threads run 25 rounds over two pairs, 200 reads in all, each with its own descriptors. Both
// pairs reach the same UTC moment: the first through the still's offset, the second through the
// movie's date, since its still has no offset.
TEST(CaptureMomentOf, ReadsOnManyThreadsAtOnce) {
  testing::ScopedTimeZone zone("Asia/Tokyo");
  testing::TemporaryFolder folder;
  std::vector<testing::LivePhotoFiles> pairs = {
      testing::makeLivePhoto(folder.path(), "IMG_0001",
                             {.taken = "2021:01:01 00:30:00", .offset = "+09:00"}),
      testing::makeLivePhoto(
          folder.path(), "IMG_0002",
          {.taken = "2021:01:01 00:30:00", .creationDate = "2021-01-01T00:30:00+0900"},
          {.still = StillKind::jpeg}),
  };
  // This is atomic because all four threads count into it.
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&] {
      for (int round = 0; round < 25; ++round) {
        for (const testing::LivePhotoFiles& files : pairs) {
          OpenHalves halves = openHalves(files);
          CaptureMoment moment = captureMomentOf(halves.still.get(), halves.movie.get(),
                                                 halves.stillStatus, kImportedAt);
          if (moment.utc != Moment{testing::kNewYearClock - 9 * kHour, 0}) {
            ++wrong;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Only a count of wrong moments crosses threads, because gtest assertions are checked once every
  // thread has joined.
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace pairwell::media
