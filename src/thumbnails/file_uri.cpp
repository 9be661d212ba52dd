/*
 * Builds a file URI byte by byte: keptAsItIs lets letters, digits and the listed path characters
 * through as they are, and every other byte, including each byte of a multi-byte UTF-8 character,
 * becomes "%" and two upper-case hex digits.
 */
#include "thumbnails/file_uri.h"

namespace pairwell::thumbnails {
namespace {

bool keptAsItIs(unsigned char byte) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
      (byte >= '0' && byte <= '9')) {
    return true;
  }
  static constexpr std::string_view kPathCharacters = "!$&'()*+,-./:=@_~";
  return kPathCharacters.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::string fileUri(std::string_view path) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  uri.reserve(uri.size() + path.size());
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (keptAsItIs(byte)) {
      uri += c;
    } else {
      uri += '%';
      // High nibble, then low nibble: a space (0x20) becomes "%20".
      uri += kHexDigits[byte >> 4];
      uri += kHexDigits[byte & 0x0F];
    }
  }
  return uri;
}

}  // namespace pairwell::thumbnails
