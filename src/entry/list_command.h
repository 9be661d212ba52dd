#pragma once

#include <ostream>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/thread_pool.h"

namespace pairwell {

// Writes to `out` one line per Live Photo of the photo library in `library`, in the library
// window's order: "LIVE", TAB, the day it was taken (YYYY-MM-DD), TAB, the photo's absolute path,
// TAB, the movie's (fields escaped with escapedField); then "TOTAL", TAB, the number of Live
// Photos. The library is read as listLibrary reads it: what a crash left is mended first, and the
// moments an earlier version did not read are read (on `workers`, when given); a library folder
// that does not exist lists nothing and nothing is made. Returns 0; or 1 after writing the error
// line to `err`, also when `out` could not take the lines; or 1 without a line when stopped
// through `cancellation`.
int runListCommand(const FileLocation& library, std::ostream& out, std::ostream& err,
                   const Cancellation* cancellation = nullptr, ThreadPool* workers = nullptr);

// runListCommand on the user's photo library with standard output and standard error, stopped
// by SIGINT, SIGTERM or SIGHUP with the status 128 + the signal's number.
int runListCommand();

}  // namespace pairwell
