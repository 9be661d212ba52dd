#pragma once

#include <string>
#include <string_view>

// File URIs as the desktop writes them, so that a thumbnail's name is the one other programs look
// for.
namespace pairwell::thumbnails {

// "file://" followed by the absolute `path`, every byte escaped as "%XX" (upper-case hexadecimal
// digits) except letters, digits and "!$&'()*+,-./:=@_~", as GLib's g_filename_to_uri writes it.
std::string fileUri(std::string_view path);

}  // namespace pairwell::thumbnails
