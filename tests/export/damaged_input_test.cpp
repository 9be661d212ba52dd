/*
 * Makes a HEIC still with an H.264 movie, and a turned JPEG still with an HEVC movie whose index
 * comes first. Each of the four files then goes through 48 damaged variations, alternating between
 * cutting it short and overwriting random bytes. Each variation is written to disk and passed to
 * the matching conversion. Any Error thrown must name the damaged file.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/error.h"
#include "export/movie_export.h"
#include "export/still_export.h"
#include "export_fixtures.h"
#include "support/temporary_folder.h"

namespace pairwell::exporting {
namespace {

using testing::HalvesOptions;
using testing::makeHalves;
using testing::MovieCodec;
using testing::OpenedHalf;
using testing::StillKind;

// Real halves cut short at many places and garbled at many bytes: each conversion ends in a
// result or an Error, never a crash nor another library's exception. Run under the sanitizers,
// this also finds reads out of bounds.
TEST(DamagedInputTest, EveryCutAndGarblingEndsInAResultOrAnError) {
  pairwell::testing::TemporaryFolder folder;
  auto heic = makeHalves(folder, "HEIC");
  auto jpeg = makeHalves(folder, "JPEG",
                         {.still = StillKind::jpeg,
                          .size = "70x46",
                          .orientation = 6,
                          .codec = MovieCodec::hevc,
                          .faststart = true});
  struct Row {
    const char* name;
    std::filesystem::path file;
    bool movie;
  } rows[] = {
      {"HEIC still", heic.still, false},
      {"turned JPEG still", jpeg.still, false},
      {"H.264 movie", heic.movie, true},
      {"HEVC movie with its index first", jpeg.movie, true},
  };
  // A fixed seed damages the same bytes on every run, so a failure can be reproduced.
  std::mt19937 random(20260501);
  for (const Row& row : rows) {
    std::string original = pairwell::testing::readFile(row.file);
    for (int variation = 0; variation < 48; ++variation) {
      SCOPED_TRACE(std::string(row.name) + ", variation " + std::to_string(variation));
      std::string bytes = original;
      if (variation % 2 == 0) {
        // Even variations keep variation/48 of the file: variation 0 leaves it empty, and
        // variation 24 keeps half.
        bytes.resize(original.size() * static_cast<std::size_t>(variation) / 48);
      } else {
        // Odd variations overwrite 1 + variation/4 random bytes: variation 1 changes one byte, and
        // variation 47 changes twelve. The original is never empty, so the modulo never divides by
        // zero.
        for (int i = 0; i < 1 + variation / 4; ++i) {
          bytes[random() % bytes.size()] = static_cast<char>(random());
        }
      }
      std::filesystem::path damaged =
          folder.write(row.movie ? "damaged.MOV" : "damaged.HEIC", bytes);
      try {
        if (row.movie) {
          movieAsMp4(OpenedHalf(damaged).file());
        } else {
          stillAsJpeg(OpenedHalf(damaged).file());
        }
      } catch (const Error& error) {
        // The description must contain the file name, so the user can tell which half failed.
        EXPECT_NE(error.description().find("damaged."), std::string::npos) << error.description();
      }
    }
  }
}

}  // namespace
}  // namespace pairwell::exporting
