#include "library/store/staging_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "base/error.h"
#include "base/file_removal.h"
#include "base/side_by_side.h"
#include "library/store/change_set_locks.h"

namespace pairwell::photos {
namespace {

// How many flushes run side by side: each mostly waits for the disk, and a disk finishes
// several at once faster than one after another.
constexpr std::size_t kFlushesAtOnce = 4;

}  // namespace

StagingFolder::StagingFolder(OpenLibrary& library) : library_(library) {
  Catalogue& catalogue = *library.catalogue;
  if (catalogue.readOnly()) {
    // Opened as a snapshot because SQLite could not make its files: there is no room.
    throwSystemError(ENOSPC, "无法在照片库" + inQuotes(library.path.native()) + "中写入照片");
  }
  sqlite::Transaction transaction(catalogue.connection(), sqlite::Connection::Durability::relaxed);
  std::string pattern = (library.stagingPath / (std::string(kStagingPrefix) + "XXXXXX")).native();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throwSystemError(errno, "无法在照片库" + inQuotes(library.path.native()) + "中创建临时文件夹");
  }
  name_ = FileLocation(pattern).filename().native();
  folder_ = lockAsWriter(library.staging.get(), name_);
  if (!folder_.valid()) {
    int error = errno;
    removeItemIgnoringFailure(library.staging.get(), name_);
    throwSystemError(error, "无法打开照片库的临时文件夹" + inQuotes(pattern));
  }
  try {
    id_ = catalogue.addChangeSet(name_);
    transaction.commit();
  } catch (...) {
    removeItemIgnoringFailure(library.staging.get(), name_);
    throw;
  }
}

StagingFolder::~StagingFolder() {
  if (kept_) {
    return;
  }
  // The folder first: that frees the disk even when the catalogue cannot be written, and a set
  // whose folder is gone is dead to every other writer.
  removeItemIgnoringFailure(library_.staging.get(), name_);
  if (settled_) {
    return;
  }
  try {
    sqlite::Transaction transaction(library_.catalogue->connection(),
                                    sqlite::Connection::Durability::relaxed);
    library_.catalogue->removeChangeSet(id_);
    transaction.commit();
  } catch (...) {
    // The row of a set without a folder is no live writer's; the next writer that can write
    // drops it (settleDeadChangeSets).
  }
}

void StagingFolder::flush(const std::vector<std::string>& names, ThreadPool* workers) const {
  std::atomic<int> firstError{0};
  runSideBySide(workers, kFlushesAtOnce, names.size(), [&](std::size_t i) {
    UniqueFd file(::openat(folder_.get(), names[i].c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() || ::fdatasync(file.get()) != 0) {
      int expected = 0;
      firstError.compare_exchange_strong(expected, errno != 0 ? errno : EIO);
      return false;
    }
    return true;
  });
  if (firstError != 0) {
    throwSystemError(firstError, "无法把照片写入照片库" + inQuotes(library_.path.native()));
  }
  if (::fsync(folder_.get()) != 0) {
    throwSystemError(errno, "无法把照片写入照片库" + inQuotes(library_.path.native()));
  }
}

}  // namespace pairwell::photos
