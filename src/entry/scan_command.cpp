#include "entry/scan_command.h"

#include <cerrno>
#include <csignal>
#include <exception>
#include <iostream>

#include "base/error.h"
#include "base/thread_pool.h"
#include "entry/output_lines.h"
#include "entry/stop_signals.h"

namespace pairwell {

int runScanCommand(std::string_view pathArgument, const PairScanner& scanner, std::ostream& out,
                   std::ostream& err, const Cancellation* cancellation) {
  PreparedImport prepared;
  try {
    prepared = scanner.prepare({fileLocationFromPath(pathArgument)}, {}, cancellation);
  } catch (const Cancelled&) {
    // A stopped scan has removed its folders and ends without a message.
    return 1;
  } catch (const std::exception& error) {
    writeErrorLine(err, localizedDescription(error));
    return 1;
  }
  errno = 0;
  for (const LivePhotoPair& pair : prepared.pairs) {
    out << "PAIR\t" << escapedField(pair.displayName()) << '\t'
        << escapedField(lastPathComponent(pair.photo)) << '\t'
        << escapedField(lastPathComponent(pair.video)) << '\n';
  }
  out << "TOTAL\t" << prepared.pairs.size() << '\n';
  bool written = flushOrReport(out, err);
  prepared.cleanUp();
  return written ? 0 : 1;
}

int runScanCommand(std::string_view pathArgument) {
  std::ios::sync_with_stdio(false);
  // A reader that goes away makes writes fail rather than end the process before the extraction
  // folders are removed.
  std::signal(SIGPIPE, SIG_IGN);
  Cancellation cancellation;
  StopSignals stopSignals(cancellation);
  ThreadPool workers;
  int status =
      runScanCommand(pathArgument, PairScanner(workers), std::cout, std::cerr, &cancellation);
  return stopSignals.exitStatus(status);
}

}  // namespace pairwell
