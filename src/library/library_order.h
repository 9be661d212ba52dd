#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_location.h"

// The order in which the photo library is shown and listed: newest day first, then by the photo's
// file name, under one heading per day.
namespace pairwell::photos {

// A day of the calendar.
struct CalendarDay {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31

  auto operator<=>(const CalendarDay&) const = default;
};

// The day a day folder stands for, when its name is a date of the calendar written YYYY-MM-DD.
std::optional<CalendarDay> dayOfFolderName(std::string_view folder);

// The local calendar day of `secondsSince1970`.
CalendarDay localDayOf(std::int64_t secondsSince1970);

// The day a Live Photo belongs to: its folder's, when the folder's name is a date, else the local
// day on which the library recorded it (`addedAt`, seconds since 1970).
CalendarDay dayOfLivePhoto(std::string_view folder, std::int64_t addedAt);

// "2026-12-17".
std::string isoDayText(const CalendarDay& day);

// One Live Photo of the library, as the library window and the listing show it. Names are bytes.
struct LibraryItem {
  std::int64_t id = 0;  // the catalogue's, unique in the library
  CalendarDay day;
  std::string folder;  // the day folder, relative to the library
  std::string photoName;
  std::string videoName;

  // The absolute paths of the halves in `library`.
  FileLocation photoPath(const FileLocation& library) const { return library / folder / photoName; }
  FileLocation videoPath(const FileLocation& library) const { return library / folder / videoName; }

  bool operator==(const LibraryItem&) const = default;
};

// Whether `a` comes before `b`: the newer day first; on one day by photo file name, byte by byte
// (neither locale nor case nor numbers count), then by folder and catalogue id, so the order is
// total.
bool comesBefore(const LibraryItem& a, const LibraryItem& b);

// Puts `items` in that order.
void sortInGridOrder(std::vector<LibraryItem>& items);

}  // namespace pairwell::photos
