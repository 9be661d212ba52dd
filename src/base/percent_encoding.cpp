/*
 * Turns bytes into percent-encoded text, keeping ASCII letters, digits and a caller-chosen set of
 * characters as they are, and builds file URIs from paths with that encoding.
 */
#include "base/percent_encoding.h"

namespace pairwell {

std::string percentEncoded(std::string_view bytes, std::string_view keptAsItIs) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                 (byte >= '0' && byte <= '9') || keptAsItIs.find(c) != std::string_view::npos;
    if (plain) {
      encoded += c;
    } else {
      encoded += '%';
      // The high and low four bits each pick one digit: a space, byte 0x20, gives 2 and 0 and
      // becomes "%20".
      encoded += kHexDigits[byte >> 4];
      encoded += kHexDigits[byte & 0x0F];
    }
  }
  return encoded;
}

std::string fileUri(std::string_view path) {
  return "file://" + percentEncoded(path, "!$&'()*+,-./:=@_~");
}

}  // namespace pairwell
