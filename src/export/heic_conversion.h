#pragma once

#include <string>

#include "export/opened_file.h"

namespace pairwell::exporting {

// The primary picture of the HEIC still `still` as a JPEG: decoded with its rotation, mirroring
// and cropping applied, so the pixels are upright, and encoded at kJpegQuality. It keeps the
// HEIC's Exif (with orientation 1 and the upright pixel dimensions) and its ICC colour profile.
// Throws Error naming `still` when it cannot be read or decoded.
std::string jpegFromHeic(const OpenedFile& still);

}  // namespace pairwell::exporting
