/*
 * Picks the stems of new Live Photos in one folder. fittedStem trims a base so that stem, dot and
 * extension fit kLongestFileName, and StemIndex keeps the case-folded keys already used plus, per
 * plain stem, the next number to try. takeFreeStem uses both to hand out "base", then "base (2)",
 * "base (3)" and so on.
 */
#include "library/store/stem_names.h"

#include "base/file_location.h"
#include "base/unicode_text.h"

namespace pairwell::photos {

std::string stemKey(std::string_view stem) {
  return caseFoldedKey(stem);
}

std::string_view stemOf(std::string_view fileName) {
  return baseNameOf(fileName);
}

std::string fittedStem(std::string_view base, std::string_view suffix, std::size_t extensionBytes) {
  std::size_t reserved = suffix.size() + (extensionBytes > 0 ? extensionBytes + 1 : 0);
  // Example: suffix " (2)" and a 3-byte extension reserve 4 + 3 + 1 = 8 bytes, leaving 247 for the
  // base; a reserve of 255 or more leaves none.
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

void StemIndex::addTaken(std::string_view stem) {
  taken_.insert(stemKey(stem));
}

bool StemIndex::isTaken(std::string_view stem) const {
  return taken_.contains(stemKey(stem));
}

std::string StemIndex::takeFreeStem(std::string_view base, std::size_t extensionBytes) {
  std::string plain = fittedStem(base, "", extensionBytes);
  std::string plainKey = stemKey(plain);
  if (taken_.insert(plainKey).second) {
    return plain;
  }
  // The counter is keyed by the plain stem's key and starts at 2. It advances past every number
  // tried, so a later call for the same base resumes after the last one handed out.
  std::uint64_t& next = nextSuffix_.try_emplace(plainKey, 2).first->second;
  while (true) {
    std::string candidate = fittedStem(base, " (" + std::to_string(next) + ")", extensionBytes);
    ++next;
    if (taken_.insert(stemKey(candidate)).second) {
      return candidate;
    }
  }
}

}  // namespace pairwell::photos
