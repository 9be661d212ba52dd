/*
 * Checks turnedUpright for each EXIF orientation from 1 to 8 on a 3x2 gray picture, and on a 2x1
 * picture with three channels to show that samples move as whole pixels.
 */
#include "export/jpeg_turning.h"

#include <gtest/gtest.h>

namespace pairwell::exporting {
namespace {

// A gray picture three pixels wide and two high, stored as
//   1 2 3
//   4 5 6
Pixels storedPicture() {
  // Fields in order: width 3, height 2, 1 channel, then the samples row by row.
  return {3, 2, 1, {1, 2, 3, 4, 5, 6}};
}

TEST(TurnedUprightTest, EveryOrientationShowsThePictureAsExifDescribesIt) {
  struct Row {
    const char* name;
    int orientation;
    int width;
    int height;
    std::vector<std::uint8_t> shown;
  } rows[] = {
      {"1, as stored", 1, 3, 2, {1, 2, 3, 4, 5, 6}},
      {"2, mirrored left to right", 2, 3, 2, {3, 2, 1, 6, 5, 4}},
      {"3, turned half round", 3, 3, 2, {6, 5, 4, 3, 2, 1}},
      {"4, mirrored top to bottom", 4, 3, 2, {4, 5, 6, 1, 2, 3}},
      {"5, mirrored along the diagonal", 5, 2, 3, {1, 4, 2, 5, 3, 6}},
      {"6, turned a quarter clockwise", 6, 2, 3, {4, 1, 5, 2, 6, 3}},
      {"7, mirrored along the other diagonal", 7, 2, 3, {6, 3, 5, 2, 4, 1}},
      {"8, turned a quarter anticlockwise", 8, 2, 3, {3, 6, 2, 5, 1, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Orientation 6 turns a quarter clockwise: the bottom-left 4 ends at top-left, giving rows 4
    // 1, 5 2, 6 3, with width and height swapped to 2x3.
    Pixels upright = turnedUpright(storedPicture(), row.orientation);
    EXPECT_EQ(upright.width, row.width);
    EXPECT_EQ(upright.height, row.height);
    EXPECT_EQ(upright.channels, 1);
    EXPECT_EQ(upright.samples, row.shown);
  }
}

TEST(TurnedUprightTest, ColourPixelsMoveWhole) {
  Pixels stored{2, 1, 3, {10, 11, 12, 20, 21, 22}};
  // Turning a quarter stacks the two pixels; each keeps its three samples in order.
  Pixels upright = turnedUpright(stored, 6);
  EXPECT_EQ(upright.width, 1);
  EXPECT_EQ(upright.height, 2);
  EXPECT_EQ(upright.samples, (std::vector<std::uint8_t>{10, 11, 12, 20, 21, 22}));
  // Mirroring left to right swaps the pixels, not the single samples.
  EXPECT_EQ(turnedUpright(stored, 2).samples, (std::vector<std::uint8_t>{20, 21, 22, 10, 11, 12}));
}

}  // namespace
}  // namespace pairwell::exporting
