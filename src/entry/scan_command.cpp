#include "entry/scan_command.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "scan/importer_error.h"

namespace pairwell {

std::optional<std::string_view> scanPathArgument(std::span<char* const> arguments) {
  auto scan = std::find_if(arguments.begin(), arguments.end(), [](const char* argument) {
    return std::strcmp(argument, "--scan") == 0;
  });
  if (scan == arguments.end() || std::next(scan) == arguments.end()) {
    return std::nullopt;
  }
  return std::string_view(*std::next(scan));
}

int runScanCommand(std::string_view pathArgument, const PairScanner& scanner, std::ostream& out,
                   std::ostream& err) {
  PreparedImport prepared;
  try {
    prepared = scanner.prepare({fileLocationFromPath(pathArgument)});
  } catch (const std::exception& error) {
    // One write, so the line reaches the stream in one piece.
    std::string line = "ERROR\t" + localizedDescription(error) + "\n";
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
    return 1;
  }
  for (const LivePhotoPair& pair : prepared.pairs) {
    out << "PAIR\t" << pair.displayName() << '\t' << lastPathComponent(pair.photo) << '\t'
        << lastPathComponent(pair.video) << '\n';
  }
  out << "TOTAL\t" << prepared.pairs.size() << '\n';
  out.flush();
  prepared.cleanUp();
  // Lines that could not be written (a full disk, a reader that went away) are no success.
  return out ? 0 : 1;
}

}  // namespace pairwell
