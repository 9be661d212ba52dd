#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "base/cancellation.h"
#include "base/task_queue.h"
#include "library/photo_library.h"
#include "scan/pair_scanner.h"

namespace pairwell {

// Whether a stream is a terminal that can show a line updated in place.
enum class Terminal { no, yes };

// What one headless import works with.
struct ImportCommandServices {
  const PairScanner& scanner;
  photos::PhotoLibrary& photos;
  // Where the scan runs.
  TaskQueue& workers;
  // Requested when the run must stop (a stop signal).
  std::shared_ptr<Cancellation> cancellation;
  // The exit status of a run that stopped because `cancellation` was requested.
  std::function<int()> stoppedStatus;
};

// Runs the window's import without a window: prepares `pathArguments`, writes every pair into the
// photo library in one change set, removes the run's extraction folders, then writes to `out` one
// line per pair, in pair order, "ADDED" or "KEPT" (already in the library), TAB, the library's
// photo file, TAB, its movie file (absolute paths, fields escaped with escapedField), and
// "TOTAL", TAB, the number of pairs. Returns 0; or 1 after writing "ERROR", TAB, the error's
// description (line breaks escaped) to `err`, or when `out` could not take the lines; or
// services.stoppedStatus() when the run was stopped, after rolling back and removing its folders.
// While `errIsTerminal`, one line on `err`, updated in place, shows files read and bytes written.
int runImportCommand(const std::vector<std::string_view>& pathArguments,
                     const ImportCommandServices& services, std::ostream& out, std::ostream& err,
                     Terminal errIsTerminal);

// runImportCommand on the user's photo library with standard output and standard error, stopped
// by SIGINT, SIGTERM or SIGHUP with the status 128 + the signal's number.
int runImportCommand(const std::vector<std::string_view>& pathArguments);

}  // namespace pairwell
