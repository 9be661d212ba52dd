#pragma once

#include <string>
#include <string_view>

// Percent-encoding, as URIs and the freedesktop files that hold paths write it.
namespace pairwell {

// `bytes` with every byte written as "%XX" (upper-case hexadecimal digits) except ASCII letters,
// digits and the characters of `keptAsItIs`.
std::string percentEncoded(std::string_view bytes, std::string_view keptAsItIs);

// The characters a path keeps as they are in an SQLite URI and in a Trash information file: the
// unreserved ones of RFC 3986 and "/".
inline constexpr std::string_view kPathUnreserved = "-._~/";

// "file://" followed by the absolute `path`, every byte escaped except letters, digits and
// "!$&'()*+,-./:=@_~", as GLib's g_filename_to_uri writes it: the name the desktop's programs
// know a file by (thumbnails, file managers, the clipboard).
std::string fileUri(std::string_view path);

}  // namespace pairwell
