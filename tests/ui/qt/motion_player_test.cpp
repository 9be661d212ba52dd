/*
 * Tests MotionPlayer by building small movies with the media fixtures in a temporary folder and
 * playing them through playToTheEnd. That helper records every frameReady image and the failed and
 * ended flags until ended arrives or the deadline runs out. Frames are compared by a SHA-1 of
 * their RGB32 pixels, and distinctFrames folds adjacent repeats so a count matches the movie's own
 * frames. Paths go to the player as their raw native bytes, so names that are not valid UTF-8
 * arrive unchanged. The standard-error test plays in a child process so that library start-up
 * output lands there.
 */
#include "ui/qt/motion_player.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTransform>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "support/temporary_folder.h"

namespace pairwell {
namespace {

// Long enough for a loaded computer to open and play a movie of a second and a bit.
constexpr int kPlayingDeadlineMs = 60'000;

// What one playing showed.
struct Playing {
  std::vector<QImage> frames;
  bool failed = false;
  bool ended = false;
};

QByteArray pixelDigest(const QImage& frame) {
  // Converting to one format first makes the same picture hash alike whatever format the player
  // delivered it in; the hash then covers the whole pixel buffer.
  QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
  return QCryptographicHash::hash(
      QByteArrayView(pixels.constBits(), static_cast<qsizetype>(pixels.sizeInBytes())),
      QCryptographicHash::Sha1);
}

// The frames that differ from the one before: each of the movie's once, however often the
// player hands the same picture out again.
std::vector<QImage> distinctFrames(const std::vector<QImage>& frames) {
  std::vector<QImage> distinct;
  // Starts empty, so the first frame is always kept, and only runs of adjacent equal frames fold:
  // A A B A gives three frames, not two.
  QByteArray last;
  for (const QImage& frame : frames) {
    QByteArray digest = pixelDigest(frame);
    if (digest != last) {
      distinct.push_back(frame);
      last = digest;
    }
  }
  return distinct;
}

// Plays `movie` with `player` until it ends.
Playing playToTheEnd(MotionPlayer& player, const QByteArray& movie) {
  Playing playing;
  // The connections are kept so they can be dropped before returning. The lambdas capture the
  // local `playing` by reference, so a connection left in place would write into a dead object the
  // next time the shared player_ plays.
  QMetaObject::Connection frames =
      QObject::connect(&player, &MotionPlayer::frameReady,
                       [&](const QImage& frame) { playing.frames.push_back(frame); });
  QMetaObject::Connection failed =
      QObject::connect(&player, &MotionPlayer::failed, [&] { playing.failed = true; });
  QMetaObject::Connection ended =
      QObject::connect(&player, &MotionPlayer::ended, [&] { playing.ended = true; });
  player.play(movie, Sound::on);
  // qWaitFor runs the event loop so queued signals are delivered. Only `ended` stops the wait, so
  // a player that reports `failed` must still emit `ended`, or this check fails after the full
  // deadline; the broken-movie test depends on that.
  EXPECT_TRUE(QTest::qWaitFor([&] { return playing.ended; }, kPlayingDeadlineMs))
      << "still playing";
  QObject::disconnect(frames);
  QObject::disconnect(failed);
  QObject::disconnect(ended);
  return playing;
}

QByteArray bytesOf(const std::filesystem::path& path) {
  // On POSIX native() is the path's byte string, so it is handed over as is, with no decoding as
  // text.
  return QByteArray::fromStdString(path.native());
}

class MotionPlayerTest : public ::testing::Test {
 protected:
  // A landscape movie of `frames` frames in the folder.
  std::filesystem::path makeMovie(const std::string& stem, testing::LivePhotoShape shape) {
    // Only the movie half of the made live photo is used.
    return testing::makeLivePhoto(folder_.path(), stem, {}, shape).movie;
  }

  // Declared before player_, so it is destroyed after it: the player goes away while its movie
  // files still exist.
  testing::TemporaryFolder folder_;
  MotionPlayer player_;
};

TEST_F(MotionPlayerTest, PlaysEveryFrameOfMoviesWhateverTheirNames) {
  constexpr int kFrames = 6;
  std::filesystem::path made = makeMovie("IMG_0001", {.movieFrames = kFrames});
  struct NameCase {
    const char* name;
    std::string fileName;
  };
  // One six-frame movie copied under each name: multibyte UTF-8, a literal "%25", bytes that are
  // not valid UTF-8, and a "file:" prefix with a "?". Each must play as the exact file named, not
  // as text or a URL.
  const NameCase names[] = {
      {"chinese", "Y1_中文测试.MOV"},
      {"accented latin", "Y2_Café_Ümlaut.MOV"},
      {"spaces", "Y3 with space.MOV"},
      {"plain", "Y5_plain.MOV"},
      {"hash", "Y6_#1.MOV"},
      {"percent", "Y7_100%25.MOV"},
      {"invalid utf-8", "Y8_\xff\xfe.MOV"},
      {"looks like a url", "file:Y9?x=1.MOV"},
  };
  for (const NameCase& row : names) {
    SCOPED_TRACE(row.name);
    std::filesystem::path movie = folder_.path() / row.fileName;
    // copy_file refuses an existing target; every row's name differs, so each copy is new.
    std::filesystem::copy_file(made, movie);
    Playing playing = playToTheEnd(player_, bytesOf(movie));
    EXPECT_FALSE(playing.failed);
    // Exactly six distinct pictures: none lost, none extra.
    EXPECT_EQ(distinctFrames(playing.frames).size(), std::size_t{kFrames});
  }
}

TEST_F(MotionPlayerTest, SaysWhenAMovieCannotBePlayed) {
  struct BrokenCase {
    const char* name;
    std::filesystem::path movie;
  };
  // A text file, a missing path, a folder and a symbolic link to a movie that does play. The link
  // is still expected to fail, so the player must refuse links whatever they point to.
  std::filesystem::path text = folder_.path() / "IMG_0002.MOV";
  std::filesystem::path folder = folder_.path() / "IMG_0003.MOV";
  std::filesystem::path link = folder_.path() / "IMG_0004.MOV";
  std::ofstream(text) << "not a movie";
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(makeMovie("IMG_0005", {}), link);
  for (const BrokenCase& row :
       {BrokenCase{"not a movie", text}, BrokenCase{"missing", folder_.path() / "IMG_0006.MOV"},
        BrokenCase{"a folder", folder}, BrokenCase{"a link", link}}) {
    SCOPED_TRACE(row.name);
    // Each case runs twice, played at once and then after prepare() of the same path; both must
    // report failed and show no frame.
    for (bool prepared : {false, true}) {
      SCOPED_TRACE(prepared ? "prepared first" : "played at once");
      if (prepared) {
        player_.prepare(bytesOf(row.movie), Sound::on);
      }
      Playing playing = playToTheEnd(player_, bytesOf(row.movie));
      EXPECT_TRUE(playing.failed);
      EXPECT_TRUE(playing.frames.empty());
    }
  }
}

TEST_F(MotionPlayerTest, TurnsTheFramesOfMoviesFilmedUpright) {
  struct TurnCase {
    const char* name;
    testing::MovieCodec codec;
  };
  for (const TurnCase& row :
       {TurnCase{"h264", testing::MovieCodec::h264}, TurnCase{"hevc", testing::MovieCodec::hevc}}) {
    SCOPED_TRACE(row.name);
    // The same pictures, stored alike, once with the display matrix of a phone held upright.
    Playing lying = playToTheEnd(
        player_, bytesOf(makeMovie(std::string("lying_") + row.name, {.codec = row.codec})));
    Playing upright =
        playToTheEnd(player_, bytesOf(makeMovie(std::string("upright_") + row.name,
                                                {.codec = row.codec, .movieTurn = 90})));
    ASSERT_FALSE(lying.frames.empty());
    ASSERT_FALSE(upright.frames.empty());
    // The stored pictures are landscape, so with the 90 degree display matrix every frame handed
    // out must be taller than wide.
    for (const QImage& frame : upright.frames) {
      EXPECT_LT(frame.width(), frame.height());
    }
    // The first upright frame must equal the lying one turned by QTransform's 90 degrees pixel for
    // pixel, so the player turns the whole frame without scaling or cropping it.
    EXPECT_EQ(pixelDigest(upright.frames.front()),
              pixelDigest(lying.frames.front().transformed(QTransform().rotate(90))))
        << "turned clockwise";
  }
}

TEST_F(MotionPlayerTest, EndsAMovieWhoseHeadersClaimFourBillionSecondsAfterItsFrames) {
  constexpr int kFrames = 5;
  std::filesystem::path movie = makeMovie("IMG_0001", {.movieFrames = kFrames});
  // The headers then claim a duration far beyond the five frames; playing must still end within
  // the deadline, without failing and without a missing frame.
  testing::claimFourBillionSeconds(movie);
  Playing playing = playToTheEnd(player_, bytesOf(movie));
  EXPECT_FALSE(playing.failed);
  EXPECT_EQ(distinctFrames(playing.frames).size(), std::size_t{kFrames});
}

TEST_F(MotionPlayerTest, APreparedMovieShowsItsFirstFrameAtOnceAndThenEveryOther) {
  constexpr int kFrames = 6;
  QByteArray movie = bytesOf(makeMovie("IMG_0001", {.movieFrames = kFrames}));
  // An unprepared play of the same movie gives the reference first frame.
  Playing unprepared = playToTheEnd(player_, movie);

  MotionPlayer prepared;
  prepared.prepare(movie, Sound::on);
  // Prepared, it decodes the first frame but keeps it for play().
  QSignalSpy framesBeforePlaying(&prepared, &MotionPlayer::frameReady);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prepared.isReady(); }, kPlayingDeadlineMs));
  EXPECT_EQ(framesBeforePlaying.count(), 0);
  std::vector<QImage> shownAtOnce;
  QObject::connect(&prepared, &MotionPlayer::frameReady,
                   [&](const QImage& frame) { shownAtOnce.push_back(frame); });
  Playing playing;
  QObject::connect(&prepared, &MotionPlayer::ended, [&] { playing.ended = true; });
  QObject::connect(&prepared, &MotionPlayer::frameReady,
                   [&](const QImage& frame) { playing.frames.push_back(frame); });
  // No event loop runs between play() and the next check, so the held first frame must be emitted
  // synchronously inside play().
  prepared.play(movie, Sound::on);
  ASSERT_FALSE(shownAtOnce.empty()) << "the first frame, before the event loop runs";
  ASSERT_FALSE(unprepared.frames.empty());
  EXPECT_EQ(pixelDigest(shownAtOnce.front()), pixelDigest(unprepared.frames.front()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return playing.ended; }, kPlayingDeadlineMs));
  // Adjacent repeats fold, so this checks that none of the six frames is lost after the first was
  // shown early, not that the first is not shown twice.
  EXPECT_EQ(distinctFrames(playing.frames).size(), std::size_t{kFrames});
}

TEST_F(MotionPlayerTest, WritesNothingToStandardError) {
  QByteArray movie = bytesOf(makeMovie("IMG_0001", {.codec = testing::MovieCodec::hevc}));
  // In a fresh process, so that Qt Multimedia and FFmpeg start there, with all they print once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::string written = testing::standardErrorDuring([&] {
          MotionPlayer player;
          Playing playing = playToTheEnd(player, movie);
          // Written inside the capture, so a movie that does not play also counts as output and
          // turns the exit status into 1. The captured text is echoed to the real stderr
          // afterwards for the log, and the empty matcher accepts any stderr.
          if (playing.frames.empty() || playing.failed) {
            std::fprintf(stderr, "the movie did not play\n");
          }
        });
        std::fputs(written.c_str(), stderr);
        std::exit(written.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pairwell
