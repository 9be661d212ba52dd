/*
 * Lists a photo library's Live Photos as tab-separated lines. The whole listing is read before
 * anything is written, so a failed or stopped read leaves nothing on `out`. The no-argument
 * overload wires standard streams, a stop signal and a worker pool into the first.
 */
#include "entry/list_command.h"

#include <cerrno>
#include <csignal>
#include <iostream>

#include "base/error.h"
#include "entry/output_lines.h"
#include "entry/stop_signals.h"
#include "library/store/library_listing.h"
#include "library/store/library_location.h"

namespace pairwell {

int runListCommand(const FileLocation& library, std::ostream& out, std::ostream& err,
                   const Cancellation* cancellation, ThreadPool* workers) {
  std::vector<photos::LibraryItem> items;
  try {
    // The check stops the listing only when a Cancellation was given and has been requested; with
    // a null one the listing always runs to its end.
    items = photos::listLibrary(
        library, [cancellation] { return cancellation != nullptr && cancellation->requested(); },
        workers);
  } catch (const Cancelled&) {
    // A stopped listing ends with no line on `err`; the no-argument overload turns this 1 into the
    // signal's status.
    return 1;
  } catch (const std::exception& error) {
    writeErrorLine(err, localizedDescription(error));
    return 1;
  }
  // Cleared so that flushOrReport's errno can only come from writing these lines.
  errno = 0;
  for (const photos::LibraryItem& item : items) {
    out << "LIVE\t" << isoDayText(item.day) << '\t'
        << escapedField(item.photoPath(library).native()) << '\t'
        << escapedField(item.videoPath(library).native()) << '\n';
  }
  out << "TOTAL\t" << items.size() << '\n';
  return flushOrReport(out, err) ? 0 : 1;
}

int runListCommand() {
  std::ios::sync_with_stdio(false);
  std::signal(SIGPIPE, SIG_IGN);
  Cancellation cancellation;
  StopSignals stopSignals(cancellation);
  ThreadPool workers;
  int status =
      runListCommand(photos::userLibraryFolder(), std::cout, std::cerr, &cancellation, &workers);
  // A stop signal overrides the run's own status; SIGINT (2), for example, gives 130.
  return stopSignals.exitStatus(status);
}

}  // namespace pairwell
