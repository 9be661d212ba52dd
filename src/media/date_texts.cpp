#include "media/date_texts.h"

#include <chrono>
#include <cstddef>

namespace pairwell::media {
namespace {

constexpr std::int32_t kLongestOffset = 18 * 3600;

// Without what some writers leave after the text: NULs of a fixed-size field, spaces, line breaks.
std::string_view trimmed(std::string_view text) {
  std::size_t end = text.find_last_not_of(std::string_view("\0 \t\r\n", 5));
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Reads a text from left to right; each step takes what it reads only when it is there.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool atEnd() const { return text_.empty(); }
  bool next(char c) const { return !text_.empty() && text_.front() == c; }

  bool take(char c) {
    if (!next(c)) {
      return false;
    }
    text_.remove_prefix(1);
    return true;
  }

  // The number the next `count` ASCII digits write.
  std::optional<int> number(std::size_t count) {
    if (text_.size() < count) {
      return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text_[i];
      if (c < '0' || c > '9') {
        return std::nullopt;
      }
      value = value * 10 + (c - '0');
    }
    text_.remove_prefix(count);
    return value;
  }

  // A run of one or more digits as a fraction of a second, in nanoseconds.
  std::optional<std::int32_t> fraction() {
    std::size_t length = 0;
    std::int32_t nanoseconds = 0;
    std::int32_t scale = 100'000'000;
    while (length < text_.size() && text_[length] >= '0' && text_[length] <= '9') {
      nanoseconds += (text_[length] - '0') * scale;
      scale /= 10;
      ++length;
    }
    if (length == 0) {
      return std::nullopt;
    }
    text_.remove_prefix(length);
    return nanoseconds;
  }

 private:
  std::string_view text_;
};

// The reading of a date and a time of day, when all of them are in range; a leap second is not.
std::optional<ClockReading> readingOf(int year, int month, int day, int hour, int minute,
                                      int second) {
  using namespace std::chrono;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  // Year 0 is what writers put for "no date" ("0000:00:00 00:00:00").
  if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  std::int64_t days = sys_days(date).time_since_epoch().count();
  return ClockReading{days * 86400 + hour * 3600 + minute * 60 + second, 0};
}

// "YYYY<dateSeparator>MM<dateSeparator>DD<middle>HH:MM:SS", the reading it writes.
std::optional<ClockReading> dateAndTime(Cursor& cursor, char dateSeparator, char middle) {
  std::optional<int> year = cursor.number(4);
  if (!year || !cursor.take(dateSeparator)) {
    return std::nullopt;
  }
  std::optional<int> month = cursor.number(2);
  if (!month || !cursor.take(dateSeparator)) {
    return std::nullopt;
  }
  std::optional<int> day = cursor.number(2);
  if (!day || !cursor.take(middle)) {
    return std::nullopt;
  }
  std::optional<int> hour = cursor.number(2);
  if (!hour || !cursor.take(':')) {
    return std::nullopt;
  }
  std::optional<int> minute = cursor.number(2);
  if (!minute || !cursor.take(':')) {
    return std::nullopt;
  }
  std::optional<int> second = cursor.number(2);
  if (!second) {
    return std::nullopt;
  }
  return readingOf(*year, *month, *day, *hour, *minute, *second);
}

// "+HH:MM", "+HHMM" or "+HH" (or with "-"), when `colon` allows what it writes, as seconds east of
// UTC.
enum class Colon { required, optional };
std::optional<std::int32_t> offset(Cursor& cursor, Colon colon) {
  int sign = cursor.take('+') ? 1 : cursor.take('-') ? -1 : 0;
  if (sign == 0) {
    return std::nullopt;
  }
  std::optional<int> hours = cursor.number(2);
  if (!hours) {
    return std::nullopt;
  }
  std::optional<int> minutes = 0;
  if (cursor.take(':')) {
    minutes = cursor.number(2);
  } else if (colon == Colon::required) {
    return std::nullopt;
  } else if (!cursor.atEnd()) {
    minutes = cursor.number(2);
  }
  if (!minutes || *minutes > 59) {
    return std::nullopt;
  }
  std::int32_t seconds = *hours * 3600 + *minutes * 60;
  if (seconds > kLongestOffset) {
    return std::nullopt;
  }
  return sign * seconds;
}

}  // namespace

std::optional<ClockReading> exifDateTime(std::string_view text) {
  Cursor cursor(trimmed(text));
  std::optional<ClockReading> reading = dateAndTime(cursor, ':', ' ');
  if (!reading || !cursor.atEnd()) {
    return std::nullopt;
  }
  return reading;
}

std::optional<std::int32_t> exifSubSeconds(std::string_view text) {
  Cursor cursor(trimmed(text));
  std::optional<std::int32_t> nanoseconds = cursor.fraction();
  if (!nanoseconds || !cursor.atEnd()) {
    return std::nullopt;
  }
  return nanoseconds;
}

std::optional<std::int32_t> exifUtcOffset(std::string_view text) {
  Cursor cursor(trimmed(text));
  std::optional<std::int32_t> seconds = offset(cursor, Colon::required);
  if (!seconds || !cursor.atEnd()) {
    return std::nullopt;
  }
  return seconds;
}

std::optional<ZonedReading> isoDateTime(std::string_view text) {
  Cursor cursor(trimmed(text));
  std::optional<ClockReading> reading = dateAndTime(cursor, '-', 'T');
  if (!reading) {
    return std::nullopt;
  }
  if (cursor.take('.') || cursor.take(',')) {
    std::optional<std::int32_t> nanoseconds = cursor.fraction();
    if (!nanoseconds) {
      return std::nullopt;
    }
    reading->nanoseconds = *nanoseconds;
  }
  ZonedReading zoned{*reading, std::nullopt};
  if (cursor.take('Z')) {
    zoned.utcOffset = 0;
  } else if (cursor.next('+') || cursor.next('-')) {
    zoned.utcOffset = offset(cursor, Colon::optional);
    if (!zoned.utcOffset) {
      return std::nullopt;
    }
  }
  if (!cursor.atEnd()) {
    return std::nullopt;
  }
  return zoned;
}

}  // namespace pairwell::media
