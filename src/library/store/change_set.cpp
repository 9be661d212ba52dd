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

bool isWritableFolder(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return false;
  }
  // The administrator passes every permission check, yet a folder the user made read-only must
  // still refuse the library.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return false;
  }
  struct statvfs fileSystem {};
  if (::statvfs(folder.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0) {
    return false;
  }
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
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
  struct stat day {};
  if (::fstatat(libraryFolder.get(), target.dayFolder.c_str(), &day, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(day.st_mode)) {
    throwLinkedDayFolder(library / target.dayFolder);
  }
  // One rule for every folder, the administrator included: nothing is written into a folder
  // without write permission.
  for (const FileLocation& folder : {library, library / target.dayFolder}) {
    if (std::filesystem::exists(folder) && !isWritableFolder(folder)) {
      throwSystemError(EACCES, "照片库文件夹" + inQuotes(folder.native()) + "是只读的");
    }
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

std::string importDayFolderName() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace pairwell::photos
