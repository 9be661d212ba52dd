#include "library/library_order.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace pairwell::photos {
namespace {

// The number the ASCII digits `digits` write, or -1 when one is not a digit.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return -1;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// Byte order, each byte taken as unsigned (char is signed here), a prefix first.
int compareBytes(const std::string& a, const std::string& b) {
  int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (order != 0) {
    return order;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

std::optional<CalendarDay> dayOfFolderName(std::string_view folder) {
  if (folder.size() != 10 || folder[4] != '-' || folder[7] != '-') {
    return std::nullopt;
  }
  int year = number(folder.substr(0, 4));
  int month = number(folder.substr(5, 2));
  int day = number(folder.substr(8, 2));
  if (year < 0 || month < 0 || day < 0) {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(year),
                                   std::chrono::month(static_cast<unsigned>(month)),
                                   std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) {
    return std::nullopt;
  }
  return CalendarDay{year, month, day};
}

bool comesBefore(const LibraryItem& a, const LibraryItem& b) {
  if (a.day != b.day) {
    return a.day > b.day;
  }
  if (a.takenClock != b.takenClock) {
    return a.takenClock > b.takenClock;
  }
  if (int order = compareBytes(a.photoName, b.photoName); order != 0) {
    return order < 0;
  }
  if (int order = compareBytes(a.folder, b.folder); order != 0) {
    return order < 0;
  }
  return a.id < b.id;
}

void sortInGridOrder(std::vector<LibraryItem>& items) {
  // Sorting the places and moving each item once is quicker than moving items while sorting.
  std::vector<std::uint32_t> order(items.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  std::sort(order.begin(), order.end(),
            [&items](std::uint32_t a, std::uint32_t b) { return comesBefore(items[a], items[b]); });
  std::vector<LibraryItem> sorted;
  sorted.reserve(items.size());
  for (std::uint32_t place : order) {
    sorted.push_back(std::move(items[place]));
  }
  items = std::move(sorted);
}

}  // namespace pairwell::photos
