#include "library/store/library_opening.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "base/file_removal.h"
#include "base/folder_listing.h"
#include "library/store/library_reconciliation.h"
#include "library/store/live_photo_placement.h"
#include "library/store/no_replace_rename.h"
#include "library/store/trash_recovery.h"

namespace pairwell::photos {
namespace {

// Staging folders of earlier versions, directly in the library folder.
constexpr std::string_view kOldStagingPrefix = ".staging-";

UniqueFd openFolder(int at, const std::string& name) {
  return UniqueFd(::openat(at, name.c_str(), kFolderFlags));
}

// A folder nobody holds: the writer that made it is gone. Keeps it locked while `held` lives,
// so nobody else settles it meanwhile.
bool isAbandoned(int at, const std::string& name, UniqueFd& held) {
  held = openFolder(at, name);
  return !held.valid() || ::flock(held.get(), LOCK_EX | LOCK_NB) == 0;
}

// Moves the catalogue of `library` aside inside its hidden folder `hidden`, under a name that
// tells when, so a new one can be built; its log goes with it.
void setAside(int hidden) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("catalogue-set-aside-") + stamp;
  for (int attempt = 1;; ++attempt) {
    std::string target = name + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".sqlite";
    std::error_code error = renameNoReplace(hidden, "catalogue.sqlite", hidden, target);
    if (error == std::errc::file_exists) {
      continue;
    }
    if (!error) {
      (void)renameNoReplace(hidden, "catalogue.sqlite-wal", hidden, target + "-wal");
    }
    // Gone already: another writer set it aside first.
    break;
  }
  ::unlinkat(hidden, "catalogue.sqlite-wal", 0);
  ::unlinkat(hidden, "catalogue.sqlite-shm", 0);
  ::fsync(hidden);
}

std::unique_ptr<Catalogue> openSoundCatalogue(const FileLocation& library, int hidden,
                                              const StopCheck& stop) {
  try {
    return Catalogue::openOnAnyDisk(library, stop, sqlite::Access::readWrite);
  } catch (const sqlite::Error& error) {
    if (!error.damaged() && !error.isLink()) {
      throw;
    }
  } catch (const ForeignCatalogue&) {
    // Not this program's, but maybe someone's: kept, like a damaged one.
  }
  // The files are the truth: the catalogue is built again from them.
  setAside(hidden);
  return std::make_unique<Catalogue>(library, stop);
}

// Finishes or rolls back the change sets of writers that died; returns the staging folders to
// remove once that is committed, held in `held`.
std::vector<std::string> settleChangeSets(Catalogue& catalogue, int library, int hidden,
                                          std::vector<UniqueFd>& held) {
  std::vector<std::string> settled;
  std::vector<std::string> known;
  for (const CataloguedChangeSet& set : catalogue.changeSets()) {
    known.push_back(set.staging);
    UniqueFd staging;
    if (!isAbandoned(hidden, set.staging, staging)) {
      continue;
    }
    if (!catalogue.readOnly()) {
      std::vector<CataloguedLivePhoto> livePhotos = catalogue.livePhotosOf(set.id);
      bool finished = false;
      if (set.state == ChangeSetState::placing && canPlace(library, staging.get(), livePhotos)) {
        try {
          placeAll(library, staging.get(), livePhotos);
          finished = true;
        } catch (const Error& notPlaced) {
          // A name was taken meanwhile, or the disk failed: the set goes as a whole.
        }
      }
      if (finished) {
        catalogue.completeChangeSet(set.id);
      } else {
        removePlaced(library, livePhotos);
        catalogue.removeChangeSet(set.id);
      }
    } else if (set.state != ChangeSetState::staging) {
      // Its placements need recording to be finished or taken back; that waits for room.
      continue;
    }
    settled.push_back(set.staging);
    held.push_back(std::move(staging));
  }
  for (const std::string& name : namesInFolder(hidden)) {
    if (!name.starts_with(kStagingPrefix) ||
        std::find(known.begin(), known.end(), name) != known.end()) {
      continue;
    }
    UniqueFd staging;
    if (isAbandoned(hidden, name, staging)) {
      settled.push_back(name);
      held.push_back(std::move(staging));
    }
  }
  return settled;
}

}  // namespace

void settleDeadChangeSets(OpenLibrary& library) {
  std::vector<UniqueFd> held;
  std::vector<std::string> settled;
  if (library.catalogue->readOnly()) {
    settled =
        settleChangeSets(*library.catalogue, library.folder.get(), library.hidden.get(), held);
  } else {
    // Change sets make their staging folders and rows inside a write transaction, so no folder
    // is seen here between being made and being locked.
    sqlite::Transaction transaction(library.catalogue->connection());
    settled =
        settleChangeSets(*library.catalogue, library.folder.get(), library.hidden.get(), held);
    settleTrashMoves(*library.catalogue, library.folder.get(), library.hidden.get());
    transaction.commit();
  }
  for (const std::string& name : settled) {
    removeItemIgnoringFailure(library.hidden.get(), name);
  }
}

void setCatalogueAside(OpenLibrary& library) {
  library.catalogue.reset();
  setAside(library.hidden.get());
}

OpenLibrary openLibrary(const FileLocation& library, const StopCheck& stop) {
  OpenLibrary opened;
  opened.path = library;
  // The library folder itself, and the folders above it, may be links: many keep their pictures
  // on another disk.
  opened.folder = UniqueFd(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.folder.valid()) {
    throwSystemError(errno, "无法打开照片库" + inQuotes(library.native()));
  }
  FileLocation hiddenPath = Catalogue::folderIn(library);
  if (::mkdirat(opened.folder.get(), hiddenPath.filename().c_str(), 0777) == 0) {
    ::fsync(opened.folder.get());
  } else if (errno != EEXIST) {
    throwSystemError(errno, "无法创建照片库文件夹" + inQuotes(hiddenPath.native()));
  }
  opened.hidden = openFolder(opened.folder.get(), hiddenPath.filename());
  if (!opened.hidden.valid()) {
    throwSystemError(errno, "无法打开照片库文件夹" + inQuotes(hiddenPath.native()));
  }
  for (bool again = false;; again = true) {
    try {
      opened.catalogue = openSoundCatalogue(library, opened.hidden.get(), stop);
      settleDeadChangeSets(opened);
      for (const std::string& name : namesInFolder(opened.folder.get())) {
        UniqueFd staging;
        if (name.starts_with(kOldStagingPrefix) &&
            isAbandoned(opened.folder.get(), name, staging)) {
          removeItemIgnoringFailure(opened.folder.get(), name);
        }
      }
      reconcileLibrary(*opened.catalogue, opened.folder.get(), stop);
      break;
    } catch (const sqlite::Error& error) {
      // Damage that only shows when the catalogue is read: it goes aside like any other.
      if (!error.damaged() || again) {
        throw;
      }
      setCatalogueAside(opened);
    }
  }
  return opened;
}

}  // namespace pairwell::photos
