#include "scan/zip_extraction.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "scan/child_process.h"
#include "scan/file_removal.h"
#include "scan/importer_error.h"
#include "scan/private_folder.h"
#include "scan/unicode_text.h"

namespace pairwell {
namespace {

// The archive tool decodes entry names by the locale (and rejects non-ASCII ones under "C"), so it
// always runs under a UTF-8 locale: the same archive unpacks the same way for every user.
constexpr const char* toolLocale = "C.UTF-8";

std::string failureMessage(const std::string& standardError) {
  if (!isValidUtf8(standardError)) {
    return "未知错误";
  }
  return std::string(trimmedWhitespaceAndNewlines(standardError));
}

}  // namespace

FileLocation temporaryDirectory() {
  const char* folder = std::getenv("TMPDIR");
  return FileLocation(folder != nullptr && *folder != '\0' ? folder : "/tmp");
}

ZipExtractor::ZipExtractor() : ZipExtractor(defaultTool, temporaryDirectory()) {}

ZipExtractor::ZipExtractor(FileLocation tool, FileLocation temporaryBase)
    : tool_(std::move(tool)), temporaryBase_(std::move(temporaryBase)) {}

FileLocation ZipExtractor::extract(const FileLocation& zip) const {
  // The tool would wait forever on a FIFO named like an archive, and read a device without end.
  struct stat status {};
  if (::stat(zip.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    throw ImporterError::unzipFailed(lastPathComponent(zip) + ": not a regular file");
  }
  FileLocation destination = newUuidFolder(privateExtractionRoot(temporaryBase_));
  ProcessOutcome outcome;
  try {
    // Without -P the tool keeps every entry below the destination: it strips leading slashes and
    // refuses ".." components and writes through symbolic links.
    outcome = runProcess(tool_.native(), {"-x", "-f", zip.native(), "-C", destination.native()},
                         environmentWithLocale(toolLocale));
  } catch (const std::system_error& launchFailure) {
    removeItemIgnoringFailure(destination);
    throw ImporterError::unzipFailed(launchFailure.what());
  }
  if (outcome.exitStatus == 0) {
    return destination;
  }
  removeItemIgnoringFailure(destination);
  throw ImporterError::unzipFailed(failureMessage(outcome.standardError));
}

}  // namespace pairwell
