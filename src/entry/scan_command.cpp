#include "entry/scan_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "entry/output_escaping.h"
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
  out.flush();
  int writeError = errno;
  prepared.cleanUp();
  if (!out) {
    // Lines that could not be written (a full disk, a reader that went away) are no success.
    writeErrorLine(
        err, "无法写入标准输出：" + (writeError != 0 ? std::generic_category().message(writeError)
                                                     : std::string("未知错误")));
    return 1;
  }
  return 0;
}

}  // namespace pairwell
