/*
 * Tests the two library-order helpers. dayOfFolderName accepts only real calendar dates written as
 * four-digit year, two-digit month and two-digit day joined by hyphens. sortInGridOrder puts newer
 * days first; within a day, later times come first, then the photo name compared byte by byte,
 * then the folder.
 */
#include "library/library_order.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "library/store/test_files.h"

namespace pairwell::photos {
namespace {

using ::testing::ElementsAre;

// Checks leap years, month and day ranges, exact field widths, and that nothing may come before or
// after the date.
TEST(DayOfFolderName, TakesOnlyRealDatesWrittenYearMonthDay) {
  struct Row {
    const char* name;
    const char* folder;
    std::optional<CalendarDay> day;
  } rows[] = {
      {"a date", "2026-12-17", CalendarDay{2026, 12, 17}},
      {"a leap day", "2024-02-29", CalendarDay{2024, 2, 29}},
      {"no leap day", "2026-02-29", std::nullopt},
      {"month 13", "2026-13-01", std::nullopt},
      {"day 0", "2026-12-00", std::nullopt},
      {"too short", "2026-1-17", std::nullopt},
      {"a suffix", "2026-12-17 (2)", std::nullopt},
      {"other separators", "2026_12_17", std::nullopt},
      {"a sign", "+026-12-17", std::nullopt},
      {"a word", "Holidays", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dayOfFolderName(row.folder), row.day);
  }
}

// A Live Photo taken at noon on `day`, `seconds` later.
LibraryItem item(std::int64_t id, CalendarDay day, std::string photo, std::string folder = "f",
                 std::int64_t seconds = 0) {
  // Steps from time 0 a day at a time until calendarDayOf reaches `day`, then adds 12 hours and
  // `seconds`.
  std::int64_t noon = 0;
  for (noon = 0; calendarDayOf(noon) != day; noon += 86400) {
  }
  return {id, noon + 12 * 3600 + seconds, day, std::move(folder), std::move(photo), "x.MOV"};
}

TEST(GridOrder, NewestDayFirstThenTheLaterOnTheDayThenPhotoNameByteByByte) {
  std::vector<LibraryItem> items = {
      item(1, {2026, 12, 16}, "IMG_0001.HEIC"),
      item(2, {2026, 12, 17}, "b.JPG"),
      item(3, {2026, 12, 17}, "IMG_10.HEIC"),
      item(4, {2026, 12, 17}, "IMG_2.HEIC"),
      item(5, {2026, 12, 17}, "a.JPG"),
      item(6, {2026, 12, 17}, "\xC3\xA9t\xC3\xA9.JPG"),  // "été": bytes above 0x7F go last
      item(7, {2025, 12, 31}, "A.JPG"),
      item(8, {2026, 12, 17}, "Z.JPG"),
      item(9, {2026, 12, 17}, "a.JPG", "e"),         // the same name in another folder: by folder
      item(10, {2026, 12, 17}, "zz.JPG", "f", 60),   // later that day
      item(11, {2026, 12, 17}, "zz.JPG", "f", -60),  // earlier that day
  };
  sortInGridOrder(items);
  std::vector<std::int64_t> ids;
  for (const LibraryItem& sorted : items) {
    ids.push_back(sorted.id);
  }
  // Trace: 10 is latest; at noon come 3 and 4 ("IMG_10" before "IMG_2", since '1' < '2'), then 8
  // ('Z' 0x5A before 'a' 0x61), 9 then 5 (folder e before f), 2, and 6 (0xC3 last); 11 is
  // earliest; then the older days 1 and 7.
  EXPECT_THAT(ids, ElementsAre(10, 3, 4, 8, 9, 5, 2, 6, 11, 1, 7));
}

}  // namespace
}  // namespace pairwell::photos
