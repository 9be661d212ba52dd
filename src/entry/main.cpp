#include <csignal>
#include <iostream>
#include <span>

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
  return pairwell::runWindowedApp(argc, argv);
}
