#include "base/stem_names.h"

#include <charconv>

#include "base/file_location.h"
#include "base/unicode_text.h"

namespace pairwell {
namespace {

std::string numberSuffix(std::uint64_t number) {
  return " (" + std::to_string(number) + ")";
}

}  // namespace

std::string stemKey(std::string_view stem) {
  return caseFoldedKey(stem);
}

std::string_view stemOf(std::string_view fileName) {
  return baseNameOf(fileName);
}

NumberedStem numberedStem(std::string_view key) {
  // " (n)" at the end: at least " (2)", four bytes, with a digit other than 0 first.
  if (key.size() >= 4 && key.back() == ')') {
    std::size_t open = key.rfind(" (");
    if (open != std::string_view::npos && open + 3 < key.size() && key[open + 2] != '0') {
      std::string_view digits = key.substr(open + 2, key.size() - open - 3);
      std::uint64_t number = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (error == std::errc() && end == digits.data() + digits.size() && number >= 2) {
        return {std::string(key.substr(0, open)), number};
      }
    }
  }
  return {std::string(key), 1};
}

std::string fittedStem(std::string_view base, std::string_view suffix, std::size_t extensionBytes) {
  std::size_t reserved = suffix.size() + (extensionBytes > 0 ? extensionBytes + 1 : 0);
  std::size_t room = reserved < kLongestFileName ? kLongestFileName - reserved : 0;
  if (base.size() > room) {
    std::size_t cut = room;
    // Step back over bytes that continue a character (10xxxxxx), so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    base = base.substr(0, cut);
  }
  std::string stem(base);
  stem += suffix;
  return stem;
}

std::string StemPicker::takeFreeStem(std::string_view base, std::size_t extensionBytes) {
  std::string plain = fittedStem(base, "", extensionBytes);
  std::string plainKey = stemKey(plain);
  if (!taken_.hasKey(plainKey)) {
    taken_.addKey(plainKey);
    return plain;
  }
  std::uint64_t& next = nextSuffix_.try_emplace(plainKey, 2).first->second;
  while (true) {
    // A long base is shortened to make room for its suffix, so the numbered stems of one base
    // may share a shorter one; the stems already numbered under it are skipped in one step.
    std::string numbered = fittedStem(base, numberSuffix(next), extensionBytes);
    std::string numberedBase = numbered.substr(0, numbered.size() - numberSuffix(next).size());
    next = taken_.firstUntakenSuffix(stemKey(numberedBase), next);
    std::string candidate = fittedStem(base, numberSuffix(next), extensionBytes);
    ++next;
    std::string key = stemKey(candidate);
    if (!taken_.hasKey(key)) {
      taken_.addKey(key);
      return candidate;
    }
  }
}

}  // namespace pairwell
