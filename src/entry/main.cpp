#include <csignal>
#include <iostream>
#include <span>

#include "entry/import_command.h"
#include "entry/scan_command.h"
#include "entry/windowed_app.h"

int main(int argc, char** argv) {
  std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (auto path = pairwell::scanPathArgument(arguments)) {
    std::ios::sync_with_stdio(false);
    // A reader that goes away makes writes fail rather than end the process before the
    // extraction folders are removed.
    std::signal(SIGPIPE, SIG_IGN);
    return pairwell::runScanCommand(*path, pairwell::PairScanner(), std::cout, std::cerr);
  }
  if (auto paths = pairwell::importPathArguments(arguments)) {
    std::ios::sync_with_stdio(false);
    std::signal(SIGPIPE, SIG_IGN);
    return pairwell::runImportCommand(*paths);
  }
  return pairwell::runWindowedApp(argc, argv);
}
