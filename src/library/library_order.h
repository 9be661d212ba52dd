#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar_day.h"
#include "base/file_location.h"

// The order in which the photo library is shown and listed: newest capture day first, within a
// day the newest first, then by the photo's file name, under one heading per day.
namespace pairwell::photos {

// The day a folder stands for, when its name is a date of the calendar written YYYY-MM-DD.
std::optional<CalendarDay> dayOfFolderName(std::string_view folder);

// One Live Photo of the library, as the library window and the listing show it. Names are bytes.
struct LibraryItem {
  std::int64_t id = 0;  // the catalogue's, unique in the library
  // What the clock where it was taken showed, in seconds since 1970-01-01 00:00 on that clock
  // (see media::CaptureMoment), and the day that is.
  std::int64_t takenClock = 0;
  CalendarDay day;
  std::string folder;  // the day folder, relative to the library
  std::string photoName;
  std::string videoName;

  // The absolute paths of the halves in `library`.
  FileLocation photoPath(const FileLocation& library) const { return library / folder / photoName; }
  FileLocation videoPath(const FileLocation& library) const { return library / folder / videoName; }

  bool operator==(const LibraryItem&) const = default;
};

// Whether `a` comes before `b`: the newer day first; on one day the later clock reading first,
// then by photo file name, byte by byte (neither locale nor case nor numbers count), then by
// folder and catalogue id, so the order is total.
bool comesBefore(const LibraryItem& a, const LibraryItem& b);

// Puts `items` in that order.
void sortInGridOrder(std::vector<LibraryItem>& items);

}  // namespace pairwell::photos
