/*
 * Checks readMovieShape on real Live Photo movies from makeLivePhoto. The parameterised suite
 * varies frame count, codec and display-matrix turn, and expects the clockwise turn and the length
 * in microseconds. One test rewrites the headers with claimFourBillionSeconds and expects the
 * length still to come from the samples. Another expects text that is no movie to give a default
 * MovieShape.
 */
#include "media/movie_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "media/media_fixtures.h"
#include "support/temporary_folder.h"

namespace pairwell::media {
namespace {

using std::chrono::microseconds;
using testing::MovieCodec;

struct ShapeCase {
  const char* name;
  testing::LivePhotoShape made;
  MovieShape expected;
};

void PrintTo(const ShapeCase& row, std::ostream* out) {
  *out << row.name;
}

class MovieShapeOfRealFiles : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MovieShapeOfRealFiles, SaysHowToTurnItAndHowLongItLasts) {
  const ShapeCase& row = GetParam();
  testing::TemporaryFolder folder;
  std::filesystem::path movie =
      testing::makeLivePhoto(folder.path(), "IMG_0001", {}, row.made).movie;
  EXPECT_EQ(readMovieShape(testing::openForReading(movie).get()), row.expected);
}

// Ten frames a second: three frames last 0.3 s.
INSTANTIATE_TEST_SUITE_P(
    Movies, MovieShapeOfRealFiles,
    ::testing::Values(
        ShapeCase{"Landscape", {}, {.clockwiseTurn = 0, .length = microseconds(300'000)}},
        ShapeCase{"PortraitH264",
                  {.movieFrames = 12, .movieTurn = 90},
                  {.clockwiseTurn = 90, .length = microseconds(1'200'000)}},
        ShapeCase{"PortraitHevc",
                  {.codec = MovieCodec::hevc, .movieTurn = 90},
                  {.clockwiseTurn = 90, .length = microseconds(300'000)}},
        ShapeCase{"UpsideDown",
                  {.movieTurn = 180},
                  {.clockwiseTurn = 180, .length = microseconds(300'000)}},
        ShapeCase{"TurnedLeft",
                  {.movieTurn = 270},
                  {.clockwiseTurn = 270, .length = microseconds(300'000)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovieShape, OfAMovieWhoseHeadersClaimFourBillionSecondsIsItsSamplesLength) {
  testing::TemporaryFolder folder;
  std::filesystem::path movie =
      testing::makeLivePhoto(folder.path(), "IMG_0001", {}, {.movieFrames = 5}).movie;
  testing::claimFourBillionSeconds(movie);
  // Five frames at ten a second is 500,000 microseconds. A length taken from the rewritten headers
  // would instead be 2^32 seconds.
  EXPECT_EQ(readMovieShape(testing::openForReading(movie).get()).length, microseconds(500'000));
}

TEST(MovieShape, OfWhatIsNoMovieIsTheDefault) {
  UniqueFd text = testing::memoryFile("not a movie at all");
  // No field may be guessed from non-movie bytes; the turn and length stay at their defaults.
  EXPECT_EQ(readMovieShape(text.get()), MovieShape{});
}

}  // namespace
}  // namespace pairwell::media
