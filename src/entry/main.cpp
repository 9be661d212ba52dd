/*
 * Picks the mode from the command line and returns that mode's exit status as the process's. Only
 * the window mode goes through runWindowedApp.
 */
#include <span>

#include "entry/command_line.h"
#include "entry/export_command.h"
#include "entry/import_command.h"
#include "entry/list_command.h"
#include "entry/output_lines.h"
#include "entry/scan_command.h"
#include "entry/windowed_app.h"

int main(int argc, char** argv) {
  std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
  pairwell::CommandLine line = pairwell::parseCommandLine(arguments);
  switch (line.mode) {
    case pairwell::CommandLine::Mode::scan:
      // front() needs at least one path, so parseCommandLine must give scan mode one.
      return pairwell::runScanCommand(line.paths.front());
    case pairwell::CommandLine::Mode::import:
      return pairwell::runImportCommand(line.paths);
    case pairwell::CommandLine::Mode::help:
      return pairwell::printText(pairwell::usageText());
    case pairwell::CommandLine::Mode::version:
      return pairwell::printText(pairwell::versionText());
    case pairwell::CommandLine::Mode::list:
      return pairwell::runListCommand();
    case pairwell::CommandLine::Mode::exporting:
      return pairwell::runExportCommand(line.exportFolder, line.exportFormat, line.paths);
    case pairwell::CommandLine::Mode::window:
      break;
  }
  // Reached for the window mode, and for any mode the switch leaves without returning.
  return pairwell::runWindowedApp(line.window);
}
