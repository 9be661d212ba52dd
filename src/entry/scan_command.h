#pragma once

#include <ostream>
#include <string_view>

#include "base/cancellation.h"
#include "scan/pair_scanner.h"

namespace pairwell {

// Scans `pathArgument` with `scanner`, writes one line per pair and the total line to `out`, or the
// error line to `err`, and returns the exit status: 0, or 1 when the scan failed, was stopped
// through `cancellation` (then without any line) or `out` could not take the lines (then the
// error line says so on `err`). In pair lines, control characters of the names are escaped; the
// error line is kept on one line. Extraction folders are removed in every case.
int runScanCommand(std::string_view pathArgument, const PairScanner& scanner, std::ostream& out,
                   std::ostream& err, const Cancellation* cancellation = nullptr);

// runScanCommand with standard output and standard error, stopped by SIGINT, SIGTERM or SIGHUP
// with the status 128 + the signal's number.
int runScanCommand(std::string_view pathArgument);

}  // namespace pairwell
