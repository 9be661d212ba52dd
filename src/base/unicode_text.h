#pragma once

#include <string>
#include <string_view>

// Text rules of the scanner. In names that are not valid UTF-8 only the valid stretches are
// changed; the other bytes are kept, and such names take part in comparisons by their bytes.
namespace pairwell {

bool isValidUtf8(std::string_view text);

// The UTF-8 form of the UTF-16 `text`; empty when it is not valid UTF-16.
std::string toUtf8(const std::u16string& text);

// Whether every byte of `text` is below 0x80.
bool isAscii(std::string_view text);

// The NFC form of `text`.
std::string nfc(std::string_view text);

// The locale-independent Unicode default lower-case mapping of the whole text (full mapping:
// U+0130 becomes two code points).
std::string lowercased(std::string_view text);

// The key under which two texts compare equal ignoring case: the NFC form of the lower-cased text.
std::string caseFoldedKey(std::string_view text);

// `text` without white space and line breaks (Unicode categories Zs, Zl, Zp, U+0009 to U+000D
// and U+0085) at either end; inner ones stay.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

}  // namespace pairwell
