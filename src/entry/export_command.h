#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/thread_pool.h"
#include "entry/import_command.h"
#include "library/store/live_photo_export.h"

namespace pairwell {

// What one headless export works with.
struct ExportCommandServices {
  // The photo library the Live Photos belong to.
  FileLocation library;
  // Where the export runs, several Live Photos side by side.
  ThreadPool* workers = nullptr;
  // Requested when the run must stop (a stop signal).
  const Cancellation* cancellation = nullptr;
  // The exit status of a run that stopped because `cancellation` was requested.
  std::function<int()> stoppedStatus;
};

// Exports the Live Photos of the library that `pathArguments` name, each by its photo or its movie
// (see livePhotosNamed), into the folder `folder` as `format` says (see exportLivePhotos), then
// writes to `out` one line per file written, in order, "EXPORTED", TAB, its absolute path (escaped
// with escapedField), and "TOTAL", TAB, the number of Live Photos exported. Returns 0; or 1 after
// writing the error line to `err` (no folder or no path given, a path that is no Live Photo of the
// library, a folder that cannot take them, a failed export, which leaves nothing behind), or when
// `out` could not take the lines; or services.stoppedStatus() when the run was stopped, after
// removing what it wrote. While `errIsTerminal`, one line on `err`, updated in place, shows the
// Live Photos and megabytes done.
int runExportCommand(std::optional<std::string_view> folder, photos::ExportFormat format,
                     const std::vector<std::string_view>& pathArguments,
                     const ExportCommandServices& services, std::ostream& out, std::ostream& err,
                     Terminal errIsTerminal);

// runExportCommand on the user's photo library with standard output and standard error, stopped
// by SIGINT, SIGTERM or SIGHUP with the status 128 + the signal's number.
int runExportCommand(std::optional<std::string_view> folder, photos::ExportFormat format,
                     const std::vector<std::string_view>& pathArguments);

}  // namespace pairwell
