#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "scan/cancellation.h"
#include "scan/pair_scanner.h"

namespace pairwell {

// The argument after the first "--scan" (element 0 included in the search), whatever it looks
// like; nothing when there is no "--scan" or nothing follows it.
std::optional<std::string_view> scanPathArgument(std::span<char* const> arguments);

// Scans `pathArgument` with `scanner`, writes one line per pair and the total line to `out`, or the
// error line to `err`, and returns the exit status: 0, or 1 when the scan failed, was stopped
// through `cancellation` (then without any line) or `out` could not take the lines (then the
// error line says so on `err`). In pair lines, control characters of the names are escaped; the
// error line is kept on one line. Extraction folders are removed in every case.
int runScanCommand(std::string_view pathArgument, const PairScanner& scanner, std::ostream& out,
                   std::ostream& err, const Cancellation* cancellation = nullptr);

}  // namespace pairwell
