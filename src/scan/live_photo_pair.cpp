#include "scan/live_photo_pair.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace pairwell {
namespace {

constexpr std::size_t displayedIdentifierLength = 12;

// The first `count` code points of `text`, or all of it when it is shorter.
std::string prefixOfCodePoints(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      ++end;
    }
  }
  return text.substr(0, end);
}

}  // namespace

std::string LivePhotoPair::displayName() const {
  if (identifier) {
    std::string digits = *identifier;
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    return "LIVE_" + prefixOfCodePoints(digits, displayedIdentifierLength);
  }
  return baseName(photo);
}

}  // namespace pairwell
