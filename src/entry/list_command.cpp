#include "entry/list_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <iostream>

#include "entry/output_lines.h"
#include "entry/stop_signals.h"
#include "library/store/catalogue_reader.h"
#include "library/store/library_opening.h"

namespace pairwell {

int runListCommand(const FileLocation& library, std::ostream& out, std::ostream& err,
                   const Cancellation* cancellation) {
  std::vector<photos::LibraryItem> items;
  try {
    struct stat status {};
    if (::stat(library.c_str(), &status) == 0) {
      photos::openLibrary(
          library, [cancellation] { return cancellation != nullptr && cancellation->requested(); });
      if (std::unique_ptr<photos::CatalogueReader> reader =
              photos::CatalogueReader::open(library)) {
        items = reader->livePhotos();
      }
    } else if (errno != ENOENT) {
      throwSystemError(errno, "无法打开照片库" + inQuotes(library.native()));
    }
  } catch (const Cancelled&) {
    return 1;
  } catch (const std::exception& error) {
    writeErrorLine(err, localizedDescription(error));
    return 1;
  }
  errno = 0;
  for (const photos::LibraryItem& item : items) {
    out << "LIVE\t" << photos::isoDayText(item.day) << '\t'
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
  int status = runListCommand(photos::userLibraryFolder(), std::cout, std::cerr, &cancellation);
  return stopSignals.exitStatus(status);
}

}  // namespace pairwell
