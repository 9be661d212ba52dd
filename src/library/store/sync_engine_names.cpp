#include "library/store/sync_engine_names.h"

#include <algorithm>
#include <cctype>

namespace pairwell::photos {
namespace {

bool isDigits(std::string_view text, std::size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) != 0;
         });
}

// "YYYYMMDD-HHMMSS".
bool isCompactStamp(std::string_view text) {
  return text.size() == 15 && isDigits(text.substr(0, 8), 8) && text[8] == '-' &&
         isDigits(text.substr(9), 6);
}

// Syncthing: ".sync-conflict-YYYYMMDD-HHMMSS-" and the first seven characters of the device id
// (upper-case letters and digits) of the computer whose change the copy keeps.
std::string_view withoutSyncthingMark(std::string_view stem) {
  constexpr std::string_view mark = ".sync-conflict-";
  std::size_t at = stem.rfind(mark);
  if (at == std::string_view::npos || at == 0) {
    return stem;
  }
  std::string_view rest = stem.substr(at + mark.size());
  if (rest.size() != 23 || !isCompactStamp(rest.substr(0, 15)) || rest[15] != '-' ||
      !std::all_of(rest.begin() + 16, rest.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) != 0 ||
               std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return stem;
  }
  return stem.substr(0, at);
}

// The Nextcloud and ownCloud clients: " (conflicted copy ...)" at the end, where the client may
// put a user's name before the date; earlier ownCloud clients: "_conflict-YYYYMMDD-HHMMSS".
std::string_view withoutCloudMark(std::string_view stem) {
  if (stem.ends_with(')')) {
    std::size_t open = stem.rfind(" (");
    if (open != std::string_view::npos && open > 0) {
      std::string_view inside = stem.substr(open + 2, stem.size() - open - 3);
      if (inside.find("conflicted copy") != std::string_view::npos &&
          inside.find_first_of("()") == std::string_view::npos) {
        return stem.substr(0, open);
      }
    }
  }
  constexpr std::string_view mark = "_conflict-";
  if (stem.size() > mark.size() + 15 &&
      stem.substr(stem.size() - 15 - mark.size(), mark.size()) == mark &&
      isCompactStamp(stem.substr(stem.size() - 15))) {
    return stem.substr(0, stem.size() - 15 - mark.size());
  }
  return stem;
}

}  // namespace

std::string_view originalStem(std::string_view stem) {
  for (;;) {
    std::string_view shorter = withoutCloudMark(withoutSyncthingMark(stem));
    if (shorter == stem) {
      return stem;
    }
    stem = shorter;
  }
}

bool isTransferName(std::string_view fileName) {
  return (fileName.starts_with(".syncthing.") && fileName.ends_with(".tmp")) ||
         (fileName.starts_with("~syncthing~") && fileName.ends_with(".tmp")) ||
         fileName.starts_with(".~lock.") || fileName.ends_with(".part");
}

}  // namespace pairwell::photos
