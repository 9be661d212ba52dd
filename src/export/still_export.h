#pragma once

#include <string>

#include "export/opened_file.h"

namespace pairwell::exporting {

// A Live Photo's still as a JPEG, upright, with its Exif kept (the capture date above all). A
// JPEG whose Exif orientation is 1, or that has none, is its own bytes unchanged; one turned
// otherwise is turned upright (see uprightJpeg). A HEIC is decoded and encoded again (see
// jpegFromHeic). What the still is, is told by its first bytes, not its name. Throws Error naming
// `still` when it is neither, or cannot be read or converted.
std::string stillAsJpeg(const OpenedFile& still);

}  // namespace pairwell::exporting
