#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/library_order.h"

namespace pairwell {

// A rectangle in the grid's content, in pixels from its top-left corner.
struct GridRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const GridRect&) const = default;
};

// The sizes of the grid, in pixels.
struct GridMetrics {
  int cellSide = 160;     // each Live Photo's square
  int spacing = 4;        // between squares, both ways
  int headerHeight = 40;  // a day's heading above its squares
  int margin = 12;        // around everything
};

// Where the library window's grid puts each Live Photo: the items in grid order, under a heading
// per day, each day's squares in rows as wide as the view allows. Works from the number of items
// per day alone, so a library of any size costs as much as its number of days.
class LibraryGridLayout {
 public:
  explicit LibraryGridLayout(GridMetrics metrics = {}) : metrics_(metrics), left_(metrics.margin) {}

  // The days: `sectionStarts` holds the index of each day's first item, ascending from 0;
  // `itemCount` is the number of items in all.
  void setSections(std::vector<std::size_t> sectionStarts, std::size_t itemCount);
  // The width of the view: how many squares fit in a row. The rows are centred in it: what a row
  // leaves over is shared on both sides, the headings starting where the squares do.
  void setWidth(int width);

  const GridMetrics& metrics() const { return metrics_; }
  int columns() const { return columns_; }
  // Where the squares and headings start from the left.
  int left() const { return left_; }
  std::size_t itemCount() const { return itemCount_; }
  std::size_t sectionCount() const { return starts_.size(); }
  int contentHeight() const;

  std::size_t sectionOf(std::size_t item) const;
  // The first item of `section`.
  std::size_t firstItemOf(std::size_t section) const { return starts_[section]; }
  GridRect itemRect(std::size_t item) const;
  GridRect headerRect(std::size_t section) const;
  // The item whose square holds the point, if any.
  std::optional<std::size_t> itemAt(int x, int y) const;
  // The items [first, last) and sections [first, last) that show between the heights `top` and
  // `bottom`.
  std::pair<std::size_t, std::size_t> itemsBetween(int top, int bottom) const;
  std::pair<std::size_t, std::size_t> sectionsBetween(int top, int bottom) const;

  // Keyboard moves from `item`: the square above or below in the same column (into the day
  // before or after, and to the last square of a shorter row), or as many rows as
  // `viewportHeight` holds. At the edges the item stays.
  std::size_t above(std::size_t item) const;
  std::size_t below(std::size_t item) const;
  std::size_t pageAbove(std::size_t item, int viewportHeight) const;
  std::size_t pageBelow(std::size_t item, int viewportHeight) const;

 private:
  std::size_t endOf(std::size_t section) const;
  int rowsOf(std::size_t section) const;
  int rowStep() const { return metrics_.cellSide + metrics_.spacing; }
  void layOut();

  GridMetrics metrics_;
  int columns_ = 1;
  int left_ = 0;
  std::size_t itemCount_ = 0;
  std::vector<std::size_t> starts_;
  // The top of each section, and the content's end after the last.
  std::vector<int> tops_{0};
};

// The index of each day's first item in `items`, which are in grid order.
std::vector<std::size_t> daySectionStarts(const std::vector<photos::LibraryItem>& items);

// A day's heading: "2026年12月17日", without leading zeros.
std::string dayHeading(const CalendarDay& day);

// When a Live Photo was taken, as the large view says it: "2019年7月4日 18:32", from what the clock
// where it was taken showed (see LibraryItem::takenClock).
std::string takenText(std::int64_t clockSeconds);

// What Delete asks before `count` Live Photos go to the Trash.
std::string trashQuestion(std::size_t count);

}  // namespace pairwell
