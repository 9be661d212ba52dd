#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/store/live_photo_export.h"

namespace pairwell {

// The window's command line, split where the first "--" ends the options.
struct WindowArguments {
  // Element 0 and every argument before the first "--": what Qt may take its own options
  // from. The pointers are the program's own, so what is left of them keeps its bytes.
  std::vector<char*> qt;
  // Every argument after the first "--": file names, whatever they look like.
  std::vector<std::string> afterOptions;
  // Whether "--library" came before the first "--": the library window opens too.
  bool showLibrary = false;
};

// What the program was asked to do, read from its arguments alone. Paths keep the bytes they were
// given as, valid UTF-8 or not.
struct CommandLine {
  enum class Mode {
    window,     // open the window, importing any files given
    scan,       // print the pairs found in one path
    import,     // import paths without a window
    help,       // print how to use the program
    version,    // print the program's name and version
    list,       // print the Live Photos of the photo library
    exporting,  // export Live Photos of the photo library into a folder
  };

  Mode mode = Mode::window;
  // scan: the one path; import: every path, in order; exporting: the Live Photos' paths, in order.
  std::vector<std::string_view> paths;
  // exporting: the folder to export to, when one was given, and how.
  std::optional<std::string_view> exportFolder;
  photos::ExportFormat exportFormat = photos::ExportFormat::originals;
  // window: the arguments split for Qt.
  WindowArguments window;
};

// Chooses the mode:
// - scan, when an argument equals "--scan" (searched from element 0, the program's own path
//   included) and another follows the first such one: that one is the path, whatever it looks
//   like;
// - otherwise import or exporting, when an argument equals "--import" or "--export", whichever
//   comes first: after "--import" every argument is a path, whatever it looks like; after
//   "--export" the next one is the folder, then "--motion-photo" or "--still" may choose the
//   format, and every argument after that is a path, whatever it looks like;
// - otherwise help, version or list when the only argument after the program's path is "--help"
//   or "-h", "--version", or "--list";
// - otherwise the window; "--library" before any "--" asks for the library window.
// Comparisons are exact and case-sensitive: "--scan=x", "--SCAN" and "-v" choose nothing.
CommandLine parseCommandLine(std::span<char* const> arguments);

// The files the user asked the window to open: of the arguments Qt left (element 0 aside), those
// that do not start with "-", then `afterOptions`; empty names are skipped.
std::vector<std::string> openFilesRequest(std::span<char* const> leftByQt,
                                          const std::vector<std::string>& afterOptions);

// What --help prints.
std::string usageText();
// What --version prints.
std::string versionText();

}  // namespace pairwell
