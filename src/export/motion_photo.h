#pragma once

#include <string>

#include "export/opened_file.h"

namespace pairwell::exporting {

// A Live Photo as one Motion Photo (Google's Motion Photo format 1.0), which Android galleries
// and Google Photos play: the still as an upright JPEG (see stillAsJpeg) whose XMP describes the
// file, then the movie as an MP4 (see movieAsMp4) right after the JPEG's end. The XMP says
// Camera:MotionPhoto 1, Camera:MotionPhotoVersion 1, the still's moment in the movie
// (Camera:MotionPhotoPresentationTimestampUs, -1 when unknown) and, in Container:Directory, the
// JPEG as the primary item and the MP4 with its exact length. Throws Error naming the half that
// cannot be read or converted.
std::string motionPhoto(const OpenedFile& still, const OpenedFile& movie);

}  // namespace pairwell::exporting
