#pragma once

#include <string>

#include "export/jpeg_codec.h"
#include "export/opened_file.h"

namespace pairwell::exporting {

// The JPEG still `jpeg` (the bytes of `source`) with its pixels upright. With an Exif orientation
// of 1, or none, that is `jpeg` itself, byte for byte. Otherwise the picture is turned as the
// orientation says, losslessly when its size allows, else decoded, turned and encoded again; its
// metadata is kept, with orientation 1 and the pixel dimensions of the turned picture. Throws
// Error naming `source` when it is no JPEG that can be read.
std::string uprightJpeg(std::string jpeg, const OpenedFile& source);

// `stored` turned as the Exif orientation `orientation` (1 to 8) says it is to be shown.
Pixels turnedUpright(const Pixels& stored, int orientation);

}  // namespace pairwell::exporting
