#include <csignal>
#include <iostream>
#include <span>

#include "entry/import_command.h"
#include "entry/scan_command.h"
#include "entry/stop_signals.h"
#include "entry/windowed_app.h"

int main(int argc, char** argv) {
  std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (auto path = pairwell::scanPathArgument(arguments)) {
    std::ios::sync_with_stdio(false);
    // A reader that goes away makes writes fail rather than end the process before the
    // extraction folders are removed.
    std::signal(SIGPIPE, SIG_IGN);
    // SIGINT, SIGTERM and SIGHUP stop the scan, which removes its folders; the status then tells
    // the signal as shells expect (130, 143, 129).
    pairwell::Cancellation cancellation;
    pairwell::StopSignals stopSignals(cancellation);
    int status = pairwell::runScanCommand(*path, pairwell::PairScanner(), std::cout, std::cerr,
                                          &cancellation);
    return stopSignals.exitStatus(status);
  }
  if (auto paths = pairwell::importPathArguments(arguments)) {
    std::ios::sync_with_stdio(false);
    std::signal(SIGPIPE, SIG_IGN);
    return pairwell::runImportCommand(*paths);
  }
  return pairwell::runWindowedApp(argc, argv);
}
