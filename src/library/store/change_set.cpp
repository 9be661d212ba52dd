#include "library/store/change_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/unique_fd.h"
#include "library/store/library_opening.h"

namespace pairwell::photos {

std::vector<RequestedLivePhoto> requestsFor(std::vector<LivePhotoPair> pairs) {
  std::vector<RequestedLivePhoto> requests;
  requests.reserve(pairs.size());
  for (LivePhotoPair& pair : pairs) {
    requests.push_back({{pair.photo.native(), std::move(pair.photoOrigin)},
                        {pair.video.native(), std::move(pair.videoOrigin)},
                        std::move(pair.identifier)});
    pair = LivePhotoPair();
  }
  return requests;
}

std::vector<Placement> applyChangeSet(const FileLocation& library,
                                      const std::vector<RequestedLivePhoto>& requests,
                                      const ChangeSetTarget& target) {
  if (requests.empty()) {
    return {};
  }
  StopCheck shouldStop = [&target] {
    return stopRequested(target.options.cancellation.get()) || (target.stop && target.stop());
  };
  if (shouldStop()) {
    throw Cancelled();
  }
  UniqueFd libraryFolder(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!libraryFolder.valid() && errno == ENOENT) {
    // The folder was there when access was granted; someone may have removed it since.
    std::error_code ignored;
    std::filesystem::create_directories(library, ignored);
    libraryFolder = UniqueFd(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!libraryFolder.valid()) {
    throwSystemError(errno, "无法打开照片库" + inQuotes(library.native()));
  }
  // One rule for every folder, the administrator included: nothing is written into a folder
  // without write permission. (The day folders are checked as the set comes to them.)
  if (!isWritableFolder(library)) {
    throw AccessRefused(library.native(), refusalOf(library));
  }
  OpenLibrary opened = openLibrary(library, shouldStop);
  try {
    return writeChangeSet(opened, requests, target);
  } catch (const sqlite::Error& error) {
    if (!error.damaged()) {
      throw;
    }
    // The set was rolled back. The files are the truth: the damaged catalogue goes aside and
    // the set is written once more with one built again from them.
    setCatalogueAside(opened);
    OpenLibrary reopened = openLibrary(library, shouldStop);
    return writeChangeSet(reopened, requests, target);
  }
}

}  // namespace pairwell::photos
