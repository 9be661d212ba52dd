/*
 * Checks LibraryGridLayout, which lays out square items in day sections, each under a heading, for
 * a given width. It also checks the layout's queries: rects, column count, hit testing, the ranges
 * visible between two heights, and moves by row or by page. It checks too the free functions that
 * find section starts, format day headings, taken times and the trash question.
 */
#include "ui/library_grid_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Squares of 100 with 10 between, headings of 30, margins of 5: three columns in 330 pixels,
// with nothing left over.
// Day 0 holds items 0 to 6 (rows of 3, 3, 1), day 1 items 7 and 8, day 2 items 9 to 14.
class LibraryGridLayoutTest : public ::testing::Test {
 protected:
  LibraryGridLayoutTest() {
    // Section start indexes plus the total item count: sections hold [0,7), [7,9) and [9,15).
    layout.setSections({0, 7, 9}, 15);
    // 5 + 3×100 + 2×10 + 5 = 330, so three columns fit exactly.
    layout.setWidth(330);
  }

  // In the order the class comment gives: square 100, gap 10, heading 30, margin 5.
  LibraryGridLayout layout{GridMetrics{100, 10, 30, 5}};
};

TEST_F(LibraryGridLayoutTest, PutsEachDayUnderItsHeadingInRowsAsWideAsTheView) {
  EXPECT_EQ(layout.columns(), 3);
  // The heading spans the columns: 330 − 2×5 = 320 wide.
  EXPECT_EQ(layout.headerRect(0), (GridRect{5, 5, 320, 30}));
  EXPECT_EQ(layout.itemRect(0), (GridRect{5, 35, 100, 100}));
  // Item 5 is row 1, column 2: x = 5 + 2×110 = 225, y = 35 + 110 = 145.
  EXPECT_EQ(layout.itemRect(5), (GridRect{225, 145, 100, 100}));
  EXPECT_EQ(layout.itemRect(6), (GridRect{5, 255, 100, 100}));
  // The short row ends at 255 + 100; one gap of 10 later comes the next heading, at 365.
  EXPECT_EQ(layout.headerRect(1), (GridRect{5, 365, 320, 30}));
  EXPECT_EQ(layout.itemRect(8), (GridRect{115, 395, 100, 100}));
  // Day 1 has one row, at 395, so the next heading is at 395 + 110 = 505.
  EXPECT_EQ(layout.headerRect(2).y, 505);
  // Day 2 has six items in two rows of 110, plus the bottom margin: 760.
  EXPECT_EQ(layout.contentHeight(), 505 + 30 + 2 * 110 + 5);
  // One pixel short of the three-column width drops to two columns; a width narrower than a square
  // still gives one.
  layout.setWidth(329);
  EXPECT_EQ(layout.columns(), 2);
  layout.setWidth(10);
  EXPECT_EQ(layout.columns(), 1);
}

// What a row leaves over is split between the two sides. At 336 the extra 6 gives 3 a side, so the
// left is 8. At 439 the extra is 109, so the left is 5 + 54 = 59 and the right 60. At 440 four
// columns fit exactly. At 50 the left stays at the margin.
TEST_F(LibraryGridLayoutTest, CentresItsColumnsSharingWhatARowLeavesOnBothSides) {
  struct Row {
    const char* name;
    int width;
    int columns;
    int left;
  } rows[] = {
      {"an exact fit", 330, 3, 5},          {"a little over", 336, 3, 8},
      {"almost a column more", 439, 3, 59}, {"a column more", 440, 4, 5},
      {"narrower than a square", 50, 1, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    layout.setWidth(row.width);
    EXPECT_EQ(layout.columns(), row.columns);
    EXPECT_EQ(layout.left(), row.left);
    EXPECT_EQ(layout.headerRect(0).x, row.left) << "the heading starts where the squares do";
    EXPECT_EQ(layout.itemRect(0).x, row.left);
    // The last square of the first row.
    GridRect last = layout.itemRect(static_cast<std::size_t>(row.columns) - 1);
    // Below 110 the single square is wider than the room, so the right side cannot match the left.
    if (row.width >= 2 * 5 + 100) {
      // As much blank right of the last column as left of the first, to a pixel.
      EXPECT_NEAR(row.width - (last.x + last.width), row.left, 1);
    }
    // y 36 is one pixel inside the first row: the left edge hits, and one pixel to its left
    // misses.
    EXPECT_EQ(layout.itemAt(row.left, 36), 0u);
    EXPECT_EQ(layout.itemAt(row.left - 1, 36), std::nullopt);
  }
}

TEST_F(LibraryGridLayoutTest, FindsTheSquareUnderAPointAndWhatShowsBetweenTwoHeights) {
  EXPECT_EQ(layout.itemAt(6, 36), 0u);
  // Item 4 spans x 115–215 and y 145–245, so a point one pixel inside its far corner still hits.
  // Item 5's top-left corner itself hits.
  EXPECT_EQ(layout.itemAt(214, 244), 4u);
  EXPECT_EQ(layout.itemAt(225, 145), 5u);
  // x 110 falls in the gap between column 0 (ending at 105) and column 1 (starting at 115).
  EXPECT_EQ(layout.itemAt(110, 50), std::nullopt);   // between squares
  EXPECT_EQ(layout.itemAt(50, 20), std::nullopt);    // a heading
  EXPECT_EQ(layout.itemAt(150, 300), std::nullopt);  // beyond the short last row
  EXPECT_EQ(layout.itemAt(230, 400), std::nullopt);
  // Results are half-open [first, end). 0–100 covers row 0, items 0 to 2. 150–400 runs from row 1
  // to day 1's row, items 3 to 8.
  EXPECT_THAT(layout.itemsBetween(0, 100), Pair(0u, 3u));
  EXPECT_THAT(layout.itemsBetween(150, 400), Pair(3u, 9u));
  EXPECT_THAT(layout.sectionsBetween(150, 400), Pair(0u, 2u));
  // Only day 1's heading lies between 366 and 390, so the range is empty at that section's first
  // item, 7.
  EXPECT_THAT(layout.itemsBetween(366, 390), Pair(7u, 7u));
  // Past the content the range is (0, 0).
  EXPECT_THAT(layout.itemsBetween(900, 1000), Pair(0u, 0u));
}

// A move keeps the column. Where the target row is too short for that column, it lands on the
// row's last item; at the first and last rows it stays put. Item 11 is in day 2's column 2, and
// day 1 has only two items, so moving above lands on 8.
TEST_F(LibraryGridLayoutTest, ArrowsAndPagesMoveByRowsAcrossDays) {
  struct Row {
    const char* name;
    std::size_t from;
    std::size_t above;
    std::size_t below;
  } rows[] = {
      {"first item", 0, 0, 3},
      {"into the short last row", 5, 2, 6},
      {"out of the last row into the next day, same column", 4, 1, 6},
      {"from a short row to the next day", 6, 3, 7},
      {"from the day after, into the short row above", 8, 6, 10},
      {"into the day before, beyond its short row", 11, 8, 14},
      {"last item", 14, 11, 14},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(layout.above(row.from), row.above);
    EXPECT_EQ(layout.below(row.from), row.below);
  }
  // Item 14 is at y 645; 330 above that is 315, inside day 0's short row, whose only item is 6. A
  // page of 10, less than a row, still moves one row: 0 to 3.
  EXPECT_EQ(layout.pageBelow(0, 230), 6u);
  EXPECT_EQ(layout.pageAbove(14, 330), 6u);
  EXPECT_EQ(layout.pageBelow(0, 10), 3u);
}

// Consecutive items with the same day share a section, so starts are 0, 2 and 3. Headings have no
// zero padding. One item gets its own wording, and more than one gets the count.
TEST(LibraryGridTexts, DayHeadingsAndTheTrashQuestion) {
  std::vector<photos::LibraryItem> items(5);
  items[0].day = items[1].day = {2026, 12, 17};
  items[2].day = {2026, 1, 7};
  items[3].day = items[4].day = {2025, 3, 1};
  EXPECT_THAT(daySectionStarts(items), ElementsAre(0u, 2u, 3u));
  EXPECT_EQ(dayHeading({2026, 12, 17}), "2026年12月17日");
  EXPECT_EQ(dayHeading({2026, 1, 7}), "2026年1月7日");
  EXPECT_EQ(trashQuestion(1), "将这张实况照片移到废纸篓？");
  EXPECT_EQ(trashQuestion(3), "将这 3 张实况照片移到废纸篓？");
}

// The seconds are formatted as a clock count with no zone shift: 1562265120 gives 18:32 as it
// would in UTC. −60 gives the day before at 23:59, so negative values round down, not toward zero.
TEST(LibraryGridTexts, WhenItWasTakenOnTheClockWhereItWasTaken) {
  struct Row {
    const char* name;
    std::int64_t clockSeconds;
    const char* text;
  } rows[] = {
      {"an evening", 1562265120, "2019年7月4日 18:32"},
      {"just after midnight", 1609461000, "2021年1月1日 00:30"},
      {"the last minute of a day", 1609459199, "2020年12月31日 23:59"},
      {"before 1970", -60, "1969年12月31日 23:59"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(takenText(row.clockSeconds), row.text);
  }
}

}  // namespace
}  // namespace pairwell
