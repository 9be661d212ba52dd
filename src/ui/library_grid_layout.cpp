/*
 * Places the library grid's squares and day headings from the day boundaries alone. setSections
 * and setWidth store the boundaries and the column count, then layOut recomputes each day's top.
 * Every later query reads only starts_, tops_ and columns_, so no query walks the items. The
 * queries map items to rectangles, points to items, a scrolled band to the days and items showing
 * in it, and arrow keys to neighbouring squares; free functions format headings, taken times and
 * the trash question.
 */
#include "ui/library_grid_layout.h"

#include <algorithm>
#include <cstdio>

namespace pairwell {

void LibraryGridLayout::setSections(std::vector<std::size_t> sectionStarts, std::size_t itemCount) {
  starts_ = std::move(sectionStarts);
  itemCount_ = itemCount;
  layOut();
}

void LibraryGridLayout::setWidth(int width) {
  // The extra spacing allows for the last square, which has none after it. Example: width 1000,
  // margin 12, spacing 4, step 164 gives (1000-24+4)/164 = 5 columns, a row 816 wide, and left
  // 12+(976-816)/2 = 92.
  columns_ = std::max(1, (width - 2 * metrics_.margin + metrics_.spacing) / rowStep());
  int rowWidth = columns_ * rowStep() - metrics_.spacing;
  left_ = metrics_.margin + std::max(0, (width - 2 * metrics_.margin - rowWidth) / 2);
  layOut();
}

void LibraryGridLayout::layOut() {
  // One more top than there are days: the last entry is where the last day ends, which
  // contentHeight and itemAt's bounds read.
  tops_.assign(starts_.size() + 1, metrics_.margin);
  for (std::size_t section = 0; section < starts_.size(); ++section) {
    tops_[section + 1] = tops_[section] + metrics_.headerHeight + rowsOf(section) * rowStep();
  }
}

std::size_t LibraryGridLayout::endOf(std::size_t section) const {
  return section + 1 < starts_.size() ? starts_[section + 1] : itemCount_;
}

int LibraryGridLayout::rowsOf(std::size_t section) const {
  auto count = static_cast<int>(endOf(section) - starts_[section]);
  // Rounds up. Example: 7 items in 5 columns give (7+4)/5 = 2 rows.
  return (count + columns_ - 1) / columns_;
}

int LibraryGridLayout::contentHeight() const {
  return tops_.back() + metrics_.margin;
}

std::size_t LibraryGridLayout::sectionOf(std::size_t item) const {
  // The day is the last start at or before `item`; this needs starts_ to begin at 0, or the
  // subtraction wraps.
  auto after = std::upper_bound(starts_.begin(), starts_.end(), item);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

GridRect LibraryGridLayout::itemRect(std::size_t item) const {
  std::size_t section = sectionOf(item);
  auto offset = static_cast<int>(item - starts_[section]);
  return {left_ + (offset % columns_) * rowStep(),
          tops_[section] + metrics_.headerHeight + (offset / columns_) * rowStep(),
          metrics_.cellSide, metrics_.cellSide};
}

GridRect LibraryGridLayout::headerRect(std::size_t section) const {
  return {left_, tops_[section], columns_ * rowStep() - metrics_.spacing, metrics_.headerHeight};
}

std::optional<std::size_t> LibraryGridLayout::itemAt(int x, int y) const {
  if (starts_.empty() || y < tops_.front() || y >= tops_.back() || x < left_) {
    return std::nullopt;
  }
  // The last top at or above y; the bound checks above keep it below the final entry.
  auto section =
      static_cast<std::size_t>(std::upper_bound(tops_.begin(), tops_.end(), y) - tops_.begin()) - 1;
  int inItems = y - tops_[section] - metrics_.headerHeight;
  int column = (x - left_) / rowStep();
  // Points on a heading, in the spacing, or right of the last column hit nothing.
  if (inItems < 0 || inItems % rowStep() >= metrics_.cellSide || column >= columns_ ||
      (x - left_) % rowStep() >= metrics_.cellSide) {
    return std::nullopt;
  }
  std::size_t item =
      starts_[section] + static_cast<std::size_t>(inItems / rowStep() * columns_ + column);
  if (item >= endOf(section)) {
    return std::nullopt;
  }
  return item;
}

std::pair<std::size_t, std::size_t> LibraryGridLayout::sectionsBetween(int top, int bottom) const {
  // `first` is the first day whose end lies below `top`; `last` is the first day whose top is at
  // or below `bottom`. Example: tops {12, 500, 900}, band 600 to 700 gives days [1, 2).
  auto first = static_cast<std::size_t>(std::upper_bound(tops_.begin() + 1, tops_.end(), top) -
                                        (tops_.begin() + 1));
  auto last = static_cast<std::size_t>(std::lower_bound(tops_.begin(), tops_.end() - 1, bottom) -
                                       tops_.begin());
  return {first, std::max(first, last)};
}

std::pair<std::size_t, std::size_t> LibraryGridLayout::itemsBetween(int top, int bottom) const {
  auto [firstSection, lastSection] = sectionsBetween(top, bottom);
  if (firstSection >= lastSection) {
    return {0, 0};
  }
  // Truncating keeps a row cut by `top` in the range.
  int firstRow = std::max(0, (top - tops_[firstSection] - metrics_.headerHeight) / rowStep());
  std::size_t first = std::min(
      endOf(firstSection), starts_[firstSection] + static_cast<std::size_t>(firstRow * columns_));
  std::size_t lastOfSection = lastSection - 1;
  int below = bottom - tops_[lastOfSection] - metrics_.headerHeight;
  std::size_t last = starts_[lastOfSection];
  if (below > 0) {
    last = std::min(endOf(lastOfSection), last + static_cast<std::size_t>((below + rowStep() - 1) /
                                                                          rowStep() * columns_));
  }
  return {first, std::max(first, last)};
}

std::size_t LibraryGridLayout::above(std::size_t item) const {
  std::size_t section = sectionOf(item);
  std::size_t offset = item - starts_[section];
  auto columns = static_cast<std::size_t>(columns_);
  if (offset >= columns) {
    return item - columns;
  }
  if (section == 0) {
    return item;
  }
  // The last row of the day before, in the same column where it reaches that far.
  std::size_t start = starts_[section - 1];
  std::size_t count = endOf(section - 1) - start;
  // Offset of the previous day's last row. Example: 7 items in 5 columns give 5; from column 3,
  // min(5+3, 6) = 6, that day's last square.
  std::size_t lastRow = (count - 1) / columns * columns;
  return start + std::min(lastRow + offset, count - 1);
}

std::size_t LibraryGridLayout::below(std::size_t item) const {
  std::size_t section = sectionOf(item);
  std::size_t offset = item - starts_[section];
  auto columns = static_cast<std::size_t>(columns_);
  std::size_t end = endOf(section);
  if (item + columns < end) {
    return item + columns;
  }
  // A shorter last row below: its last square.
  if (offset / columns < (end - starts_[section] - 1) / columns) {
    return end - 1;
  }
  if (section + 1 >= starts_.size()) {
    return item;
  }
  // The next day's first row, same column, clamped to that day's last square when it is shorter.
  return std::min(starts_[section + 1] + offset % columns, endOf(section + 1) - 1);
}

std::size_t LibraryGridLayout::pageAbove(std::size_t item, int viewportHeight) const {
  // At least one row, even when the viewport is shorter than a row.
  for (int rows = std::max(1, viewportHeight / rowStep()); rows > 0; --rows) {
    item = above(item);
  }
  return item;
}

std::size_t LibraryGridLayout::pageBelow(std::size_t item, int viewportHeight) const {
  for (int rows = std::max(1, viewportHeight / rowStep()); rows > 0; --rows) {
    item = below(item);
  }
  return item;
}

std::vector<std::size_t> daySectionStarts(const std::vector<photos::LibraryItem>& items) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i == 0 || items[i].day != items[i - 1].day) {
      starts.push_back(i);
    }
  }
  return starts;
}

std::string dayHeading(const CalendarDay& day) {
  return std::to_string(day.year) + "年" + std::to_string(day.month) + "月" +
         std::to_string(day.day) + "日";
}

std::string takenText(std::int64_t clockSeconds) {
  // Floors toward minus infinity, so times before the epoch still get a time of day from 0 to
  // 86399. Example: -60 gives days -1 and seconds 86340, shown as 23:59.
  std::int64_t days = clockSeconds >= 0 ? clockSeconds / 86400 : (clockSeconds - 86399) / 86400;
  std::int64_t seconds = clockSeconds - days * 86400;
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60));
  return dayHeading(calendarDayOf(clockSeconds)) + time;
}

std::string trashQuestion(std::size_t count) {
  if (count == 1) {
    return "将这张实况照片移到废纸篓？";
  }
  return "将这 " + std::to_string(count) + " 张实况照片移到废纸篓？";
}

}  // namespace pairwell
