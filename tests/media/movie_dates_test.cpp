/*
 * Checks readMovieDates and readMovieDetails against real Live Photo movies made by makeLivePhoto,
 * with the movie header written either last or first. The parameterised suite compares each
 * reading with a fixed expectation and with what exiftool reports for the same file.
 * exiftoolReading turns exiftool's colon dates into the form isoDateTime parses. Other tests check
 * that a large movie is read in under a megabyte without moving the descriptor's offset. They also
 * check that non-movies and unreadable descriptors give empty dates, and that cut or corrupted
 * copies neither crash nor write to standard error.
 */
#include "media/movie_dates.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "media/date_texts.h"
#include "media/media_fixtures.h"
#include "support/temporary_folder.h"

namespace pairwell::media {
namespace {

using testing::FileScale;
using testing::LivePhotoDates;
using testing::MoviePlacement;

// One moment written two ways: the key's local clock with a +0900 offset, and the header's UTC
// time nine hours earlier. 00:30 on 1 January at +09:00 is 15:30 on 31 December in UTC.
const LivePhotoDates kMovieTakenInTokyo{.creationDate = "2021-01-01T00:30:00+0900",
                                        .creationTime = "2020-12-31T15:30:00Z"};

// One row of the parameterised suite; name also becomes the generated test's name through the
// lambda given to INSTANTIATE_TEST_SUITE_P.
struct MovieCase {
  const char* name;
  LivePhotoDates dates;
  MoviePlacement placement;
  MovieDates expected;
};

// exiftool's "2021:01:01 00:30:00+09:00" as a reading of our own.
std::optional<ZonedReading> exiftoolReading(std::string text) {
  // Only text of at least 19 characters, the length of "2021:01:01 00:30:00", is rewritten. The
  // colons at 4 and 7 become dashes and the space at 10 becomes 'T', so "2021:01:01
  // 00:30:00+09:00" becomes "2021-01-01T00:30:00+09:00". Shorter text reaches isoDateTime
  // unchanged.
  if (text.size() >= 19) {
    text[4] = '-';
    text[7] = '-';
    text[10] = 'T';
  }
  return isoDateTime(text);
}

// Lets gtest show a failing row by its name alone.
void PrintTo(const MovieCase& row, std::ostream* out) {
  *out << row.name;
}

class MovieDatesOfRealFiles : public ::testing::TestWithParam<MovieCase> {};

TEST_P(MovieDatesOfRealFiles, SayWhatExiftoolReads) {
  const MovieCase& row = GetParam();
  testing::TemporaryFolder folder;
  // Only the movie half is checked; the still is written beside it and left alone.
  std::filesystem::path movie =
      testing::makeLivePhoto(folder.path(), "IMG_0001", row.dates, {.movie = row.placement}).movie;
  MovieDates read = readMovieDates(testing::openForReading(movie).get());
  EXPECT_EQ(read, row.expected);

  // exiftoolValues keeps the order of the tag list, so [0] is the metadata key's creation date and
  // [1] is the movie header's.
  std::vector<std::string> exiftool =
      testing::exiftoolValues(movie, {"Keys:CreationDate", "QuickTime:CreateDate"});
  EXPECT_EQ(isoDateTime(read.creationDate), exiftoolReading(exiftool[0]));
  // exiftool shows the header's UTC moment without an offset, and its zero as zeros.
  std::optional<ZonedReading> header = isoDateTime(read.creationTime);
  std::optional<ZonedReading> exiftoolHeader = exiftoolReading(exiftool[1]);
  // Both must parse or both must fail; the raw exiftool text is printed so a mismatch can be read.
  EXPECT_EQ(header.has_value(), exiftoolHeader.has_value()) << exiftool[1];
  if (header && exiftoolHeader) {
    EXPECT_EQ(header->clock, exiftoolHeader->clock);
  }
}

// In header_time_only the creation time comes back with six fractional digits and a Z, unlike the
// rows that also write the keys. In no_dates both strings are expected empty.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieDatesOfRealFiles,
    ::testing::Values(
        MovieCase{"header_last",
                  kMovieTakenInTokyo,
                  MoviePlacement::headerLast,
                  {"2021-01-01T00:30:00+0900", "2020-12-31T15:30:00Z"}},
        MovieCase{"header_first",
                  kMovieTakenInTokyo,
                  MoviePlacement::headerFirst,
                  {"2021-01-01T00:30:00+0900", "2020-12-31T15:30:00Z"}},
        // Without metadata keys FFmpeg writes the creation time in the movie header alone.
        MovieCase{"header_time_only",
                  {.creationTime = "2020-12-31T15:30:00Z"},
                  MoviePlacement::headerLast,
                  {"", "2020-12-31T15:30:00.000000Z"}},
        MovieCase{"creation_date_only",
                  {.creationDate = "2021-01-01T00:30:00+0900"},
                  MoviePlacement::headerFirst,
                  {"2021-01-01T00:30:00+0900", ""}},
        MovieCase{"no_dates", {}, MoviePlacement::headerLast, {}}),
    [](const ::testing::TestParamInfo<MovieCase>& info) { return info.param.name; });

TEST(MovieDates, ReadOnlyTheHeadersThroughTheDescriptor) {
  testing::TemporaryFolder folder;
  for (MoviePlacement placement : {MoviePlacement::headerLast, MoviePlacement::headerFirst}) {
    SCOPED_TRACE(placement == MoviePlacement::headerLast ? "header last" : "header first");
    std::filesystem::path movie =
        testing::makeLivePhoto(folder.path(), "IMG_0001", kMovieTakenInTokyo,
                               {.movie = placement, .movieScale = FileScale::large})
            .movie;
    // The movie must be over 16 MiB so that staying under 1 MiB proves the frames were skipped.
    // This also covers headerLast, where the header lies behind them.
    ASSERT_GT(std::filesystem::file_size(movie), 16u << 20);
    UniqueFd fd = testing::openForReading(movie);
    // The offset is set to 7 beforehand so the check at the end can see whether reading left it
    // where it was.
    ASSERT_EQ(::lseek(fd.get(), 7, SEEK_SET), 7);
    MovieDates read;
    std::optional<std::int64_t> bytes =
        testing::bytesReadDuring([&] { read = readMovieDates(fd.get()); });
    EXPECT_EQ(read.creationDate, "2021-01-01T00:30:00+0900");
    // Where the system keeps no count, only the dates and the offset are checked.
    if (bytes) {
      EXPECT_LT(*bytes, 1 << 20);
    }
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 7) << "the descriptor's offset moved";
  }
}

TEST(MovieDates, AreNothingForFilesThatAreNoMovieOrCannotBeRead) {
  testing::TemporaryFolder folder;
  testing::LivePhotoFiles halves =
      testing::makeLivePhoto(folder.path(), "IMG_0001", kMovieTakenInTokyo);
  // Each row owns its descriptor. The folder and the write-only file open but cannot be read as a
  // movie. "no descriptor" passes whatever a default UniqueFd holds.
  struct Row {
    const char* name;
    UniqueFd fd;
  } rows[] = {
      {"a HEIC still", testing::openForReading(halves.still)},
      {"text", testing::memoryFile("creation_time=2020-12-31T15:30:00Z")},
      {"an empty file", testing::memoryFile("")},
      {"a folder", UniqueFd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))},
      {"a file open for writing only",
       UniqueFd(::open((folder / "written").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600))},
      {"no descriptor", UniqueFd()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(readMovieDates(row.fd.get()), MovieDates{});
  }
}

// Damaged movies: cut short anywhere, or with bytes changed at random (the same ones every run).
// Nothing may crash or be printed. The creation date read of a cut file is the whole file's or
// none; FFmpeg takes a movie header cut short as far as it goes, so the header's creation time
// may be anything (the rules look at it only when nothing better is there, and check it).
TEST(MovieDates, SurviveDamagedFilesSilently) {
  testing::TemporaryFolder folder;
  for (MoviePlacement placement : {MoviePlacement::headerLast, MoviePlacement::headerFirst}) {
    SCOPED_TRACE(placement == MoviePlacement::headerLast ? "header last" : "header first");
    std::string whole = testing::readFile(
        testing::makeLivePhoto(folder.path(), "IMG_0001", kMovieTakenInTokyo, {.movie = placement})
            .movie);
    // The expected dates come from an in-memory copy, the same kind of descriptor the damaged
    // copies use.
    MovieDates expected = readMovieDates(testing::memoryFile(whole).get());
    ASSERT_EQ(expected.creationDate, "2021-01-01T00:30:00+0900");
    std::string printed = testing::standardErrorDuring([&] {
      // Every prefix is tried, from empty up to one byte short of the whole file. A non-empty date
      // read from one must equal the whole file's.
      for (std::size_t length = 0; length < whole.size(); ++length) {
        MovieDates read = readMovieDates(testing::memoryFile(whole.substr(0, length)).get());
        if (!read.creationDate.empty() && read.creationDate != expected.creationDate) {
          ADD_FAILURE() << "cut at " << length << ": " << read.creationDate;
        }
      }
      // The fixed seed makes the same corruption every run, so a failure can be reproduced.
      std::mt19937 random(20201231);
      std::uniform_int_distribution<std::size_t> position(0, whole.size() - 1);
      std::uniform_int_distribution<int> byte(0, 255);
      // variant % 4 gives one to four changed bytes in turn: variant 0 changes one byte, 3 changes
      // four, 4 changes one again. The readings are thrown away; only crashing and printing count.
      for (int variant = 0; variant < 2000; ++variant) {
        std::string damaged = whole;
        for (int change = 0; change <= variant % 4; ++change) {
          damaged[position(random)] = static_cast<char>(byte(random));
        }
        readMovieDates(testing::memoryFile(damaged).get());
      }
    });
    EXPECT_EQ(printed, "");
  }
}

TEST(MovieDetailsOfRealFiles, LengthCodecsSizeAndIdentifierFromTheHeaders) {
  for (MoviePlacement placement : {MoviePlacement::headerLast, MoviePlacement::headerFirst}) {
    SCOPED_TRACE(placement == MoviePlacement::headerLast ? "header last" : "header first");
    testing::TemporaryFolder folder;
    std::filesystem::path movie =
        testing::makeLivePhoto(folder.path(), "IMG_0001", kMovieTakenInTokyo, {.movie = placement},
                               {.contentIdentifier = "8D3B6A4C-1F2E-4B5A-9C8D-7E6F5A4B3C2D"})
            .movie;
    // The still's half carries no sound track, so the empty audio codec checks that a missing
    // stream gives an empty name.
    MovieDetails read = readMovieDetails(testing::openForReading(movie).get());
    EXPECT_EQ(read.dates, (MovieDates{"2021-01-01T00:30:00+0900", "2020-12-31T15:30:00Z"}));
    // Three frames at ten a second.
    EXPECT_NEAR(read.seconds, 0.3, 0.01);
    EXPECT_EQ(read.videoCodec, "h264");
    EXPECT_EQ(read.audioCodec, "") << "a movie without sound";
    EXPECT_EQ(read.width, 64);
    EXPECT_EQ(read.height, 48);
    EXPECT_EQ(read.contentIdentifier, "8D3B6A4C-1F2E-4B5A-9C8D-7E6F5A4B3C2D");
  }
  // Text gives an all-default MovieDetails, dates included.
  EXPECT_EQ(readMovieDetails(testing::memoryFile("not a movie").get()), MovieDetails{});
}

}  // namespace
}  // namespace pairwell::media
