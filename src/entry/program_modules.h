#pragma once

#include <string>

#include "entry/command_line.h"
#include "export/opened_file.h"
#include "media/capture_moment.h"

struct stat;

namespace pairwell {

// The program proper links only what every command needs. The window (Qt) and the codecs
// (libheif, libexif, FFmpeg, exiv2, libjpeg-turbo) are parts of their own, loaded when first
// needed: between them they bring more than a hundred shared libraries, and binding those would
// cost every start of a command more than its work (exporting 300 Live Photos takes 0.4 s).

// The window: pairwell-window.so, with `windowEntryPoint` run as the windowed program's main.
inline constexpr char windowModuleFile[] = "pairwell-window.so";
inline constexpr char windowEntryPoint[] = "pairwell_run_windows";
using WindowEntryPoint = int(WindowArguments*);

// The codecs: pairwell-codecs.so, whose `codecEntryPoint` hands out the functions below.
inline constexpr char codecModuleFile[] = "pairwell-codecs.so";
inline constexpr char codecEntryPoint[] = "pairwell_codec_entry_points";
struct CodecEntryPoints {
  media::CaptureMoment (*captureMomentOf)(int stillFd, int movieFd, const struct stat& stillStatus,
                                          media::Moment now);
  std::string (*stillAsJpeg)(const exporting::OpenedFile& still);
  std::string (*motionPhoto)(const exporting::OpenedFile& still,
                             const exporting::OpenedFile& movie);
};
using CodecEntryPointsFunction = const CodecEntryPoints*();

// Opens a part of the program by its file name: beside the program, as a build leaves it, or in
// ../lib/pairwell, as it is installed; never from anywhere a search path could point to. Null
// when neither place holds it, or it cannot be loaded.
void* openProgramModule(const std::string& fileName);

}  // namespace pairwell
