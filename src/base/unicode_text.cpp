/*
 * Implements the text rules with ICU. Text goes to UTF-16 for normalizing and lower-casing and
 * back to UTF-8. Pure ASCII takes a byte-only path. Text that is not valid UTF-8 is handled one
 * valid stretch at a time, so the invalid bytes pass through unchanged. caseFoldedKey lower-cases
 * and then applies NFC, and the trimming function walks code points from both ends and returns a
 * view into the caller's text.
 */
#include "base/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

namespace pairwell {
namespace {

// One UTF-16 unit per UTF-8 byte is always enough room, since no code point takes more UTF-16
// units than UTF-8 bytes; any conversion error yields an empty string.
std::u16string toUtf16(std::string_view text) {
  std::u16string result(text.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                &length, text.data(), static_cast<int32_t>(text.size()), &status);
  result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return result;
}

// Applies an ICU transformation that may grow the text, retrying once with the size it asks for.
template <typename Transform>
std::u16string transformed(const std::u16string& source, Transform transform) {
  // The first attempt has room for the source length plus 8 units. On overflow ICU reports the
  // length it needs, and the second attempt uses exactly that. Any other failure, or a second
  // overflow, returns the source untransformed. Example: lower-casing U+0130 (1 unit) gives 2
  // units, which fit in the 9 reserved.
  std::u16string result(source.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        transform(reinterpret_cast<UChar*>(result.data()), static_cast<int32_t>(result.size()),
                  reinterpret_cast<const UChar*>(source.data()),
                  static_cast<int32_t>(source.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      result.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status)) {
      return source;
    }
    result.resize(static_cast<std::size_t>(length));
    return result;
  }
  return source;
}

bool isWhitespaceOrNewline(UChar32 c) {
  // These control characters and U+0085 are not in the Zs, Zl or Zp categories, so they are
  // checked by value first.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
    return true;
  }
  int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Applies `transform` (valid UTF-8 in, UTF-8 out) to each stretch of valid UTF-8 in `text` and
// keeps the bytes between the stretches that are not valid UTF-8 as they are.
template <typename Transform>
std::string byValidStretches(std::string_view text, Transform transform) {
  std::string result;
  result.reserve(text.size());
  auto length = static_cast<int32_t>(text.size());
  int32_t stretch = 0;
  // U8_NEXT moves `i` past one code point or one malformed sequence, giving a negative `c` for the
  // latter. `stretch` marks where the current valid run began. Example: "a\xFFb" transforms "a",
  // copies "\xFF" as it is, then transforms "b" after the loop.
  for (int32_t i = 0; i < length;) {
    int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) {
      result += transform(text.substr(static_cast<std::size_t>(stretch),
                                      static_cast<std::size_t>(start - stretch)));
      result.append(text.data() + start, static_cast<std::size_t>(i - start));
      stretch = i;
    }
  }
  result += transform(text.substr(static_cast<std::size_t>(stretch)));
  return result;
}

std::string nfcOfValid(std::string_view text) {
  // ASCII text is already in NFC, so ICU is skipped.
  if (isAscii(text)) {
    return std::string(text);
  }
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) {
    return std::string(text);
  }
  std::u16string wide = toUtf16(text);
  // Only a definite UNORM_YES skips normalizing; MAYBE or NO results, or a failed check, go
  // through unorm2_normalize. Text that is already in NFC is returned as its original bytes, with
  // no round trip through UTF-16.
  if (unorm2_quickCheck(normalizer, reinterpret_cast<const UChar*>(wide.data()),
                        static_cast<int32_t>(wide.size()), &status) == UNORM_YES &&
      U_SUCCESS(status)) {
    return std::string(text);
  }
  return toUtf8(transformed(wide, [normalizer](UChar* dest, int32_t capacity, const UChar* src,
                                               int32_t length, UErrorCode* error) {
    return unorm2_normalize(normalizer, src, length, dest, capacity, error);
  }));
}

// Only 'A' to 'Z' change; bytes of 0x80 and above fall outside the range check and are kept,
// whatever the sign of char.
std::string asciiLowercased(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
  return result;
}

std::string lowercasedValid(std::string_view text) {
  if (isAscii(text)) {
    return asciiLowercased(text);
  }
  // The root locale ("") gives the default mappings, whatever the user's locale is.
  return toUtf8(transformed(toUtf16(text), [](UChar* dest, int32_t capacity, const UChar* src,
                                              int32_t length, UErrorCode* error) {
    return u_strToLower(dest, capacity, src, length, "", error);
  }));
}

}  // namespace

std::string toUtf8(const std::u16string& text) {
  // Three bytes per UTF-16 unit bound the output: a lone unit needs at most 3 bytes, and a
  // surrogate pair, given 6 bytes of room, needs 4.
  std::string result(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &length,
              reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
              &status);
  result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return result;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValidUtf8(std::string_view text) {
  int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) {
      return false;
    }
  }
  return true;
}

// There are three paths: ASCII is returned unchanged, invalid UTF-8 is normalized stretch by
// stretch, and anything else is normalized whole.
std::string nfc(std::string_view text) {
  if (isAscii(text)) {
    return std::string(text);
  }
  if (!isValidUtf8(text)) {
    return byValidStretches(text, nfcOfValid);
  }
  return nfcOfValid(text);
}

std::string lowercased(std::string_view text) {
  if (isAscii(text)) {
    return asciiLowercased(text);
  }
  if (!isValidUtf8(text)) {
    return byValidStretches(text, lowercasedValid);
  }
  return lowercasedValid(text);
}

// NFC runs after the case mapping, so the key is in NFC even where the full lower-case mapping
// yields combining marks.
std::string caseFoldedKey(std::string_view text) {
  return nfc(lowercased(text));
}

std::string_view trimmedWhitespaceAndNewlines(std::string_view text) {
  auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(text.data(), next, length, c);
    if (c < 0 || !isWhitespaceOrNewline(c)) {
      break;
    }
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(text.data(), start, previous, c);
    if (c < 0 || !isWhitespaceOrNewline(c)) {
      break;
    }
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace pairwell
