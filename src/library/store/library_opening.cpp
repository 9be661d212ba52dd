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
#include "base/private_folder.h"
#include "library/store/library_location.h"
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

// Moves the catalogue in the open work folder `hidden` aside, under a name that tells when, so a
// new one can be built; its log goes with it.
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

std::unique_ptr<Catalogue> openSoundCatalogue(const FileLocation& file, int hidden,
                                              const StopCheck& stop) {
  try {
    return Catalogue::openOnAnyDisk(file, stop, sqlite::Access::readWrite);
  } catch (const sqlite::Error& error) {
    if (!error.damaged() && !error.isLink()) {
      throw;
    }
  } catch (const ForeignCatalogue&) {
    // Not this program's, but maybe someone's: kept, like a damaged one.
  }
  // The files are the truth: the catalogue is built again from them.
  setAside(hidden);
  return std::make_unique<Catalogue>(file, stop);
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
        settleChangeSets(*library.catalogue, library.folder.get(), library.staging.get(), held);
  } else {
    // Change sets make their staging folders and rows inside a write transaction, so no folder
    // is seen here between being made and being locked.
    sqlite::Transaction transaction(library.catalogue->connection());
    settled =
        settleChangeSets(*library.catalogue, library.folder.get(), library.staging.get(), held);
    settleTrashMoves(*library.catalogue, library.folder.get(), library.work.get());
    transaction.commit();
  }
  for (const std::string& name : settled) {
    removeItemIgnoringFailure(library.staging.get(), name);
  }
}

void setCatalogueAside(OpenLibrary& library) {
  library.catalogue.reset();
  setAside(library.work.get());
}

namespace {

// Opens the library folder, this computer's work folder of it (made when missing, with a note of
// which library it serves) and the folder its change sets stage in.
OpenLibrary openFolders(const FileLocation& library) {
  OpenLibrary opened;
  opened.path = library;
  // The library folder itself, and the folders above it, may be links: many keep their pictures
  // on another disk.
  opened.folder = UniqueFd(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.folder.valid()) {
    throwSystemError(errno, "无法打开照片库" + inQuotes(library.native()));
  }
  opened.workPath = workFolderOf(library);
  if (!makePrivateFolders(opened.workPath)) {
    throwSystemError(errno != 0 ? errno : ENOTDIR,
                     "无法创建照片库的工作文件夹" + inQuotes(opened.workPath.native()));
  }
  opened.work =
      UniqueFd(::open(opened.workPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!opened.work.valid()) {
    throwSystemError(errno, "无法打开照片库的工作文件夹" + inQuotes(opened.workPath.native()));
  }
  UniqueFd note(::openat(opened.work.get(), "library",
                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (note.valid()) {
    std::string text = library.native() + "\n";
    // Only a note for whoever looks into the folder: nothing reads it.
    (void)!::write(note.get(), text.data(), text.size());
  }
  struct stat work {};
  struct stat pictures {};
  if (::fstat(opened.work.get(), &work) == 0 && ::fstat(opened.folder.get(), &pictures) == 0 &&
      work.st_dev == pictures.st_dev) {
    opened.stagingPath = opened.workPath;
    opened.staging = UniqueFd(::dup(opened.work.get()));
    return opened;
  }
  // Staged files are renamed into the day folders, which cannot cross file systems.
  std::string name = inLibraryStagingName(library);
  if (::mkdirat(opened.folder.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    throwSystemError(errno, "无法创建照片库文件夹" + inQuotes((library / name).native()));
  }
  opened.stagingPath = library / name;
  opened.staging = openFolder(opened.folder.get(), name);
  if (!opened.staging.valid()) {
    throwSystemError(errno, "无法打开照片库文件夹" + inQuotes(opened.stagingPath.native()));
  }
  return opened;
}

// Whether the catalogue in `file`, kept by an earlier version inside the library, was kept by
// this computer: it knew the library folder (`library`, open) by the inode it has here. Another
// computer's came over with the library, through a sync engine.
bool keptHere(const FileLocation& file, int library) {
  struct stat status {};
  if (::fstat(library, &status) != 0) {
    return false;
  }
  try {
    sqlite::Connection catalogue(file, {}, sqlite::Access::readOnly);
    sqlite::Statement query = catalogue.prepare("SELECT inode FROM folder_states WHERE name = ?");
    query.bindBlob(1, kLibraryFolderState);
    return query.step() && query.int64(0) == static_cast<std::int64_t>(status.st_ino);
  } catch (const Error&) {
    // No such table, or no database at all: nothing says it was this computer's.
    return false;
  }
}

// Takes over, once, the catalogue an earlier version kept inside the library, when it was this
// computer's: its change sets and Trash moves are settled as they were left, a copy of it in one
// piece moves into the work folder, and the earlier folder goes (catalogues it had set aside move
// along). Nothing when the work folder has a catalogue already.
void adoptEarlierCatalogue(OpenLibrary& opened, const StopCheck& stop) {
  if (hasEntry(opened.work.get(), Catalogue::kFileName)) {
    return;
  }
  std::string earlierName(kEarlierWorkFolder);
  UniqueFd earlier = openFolder(opened.folder.get(), earlierName);
  if (!earlier.valid() || !hasEntry(earlier.get(), Catalogue::kFileName)) {
    return;
  }
  // One process of this computer at a time takes it over; the others find it taken.
  UniqueFd lock(::openat(opened.work.get(), "adopting.lock",
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid() || ::flock(lock.get(), LOCK_EX) != 0 ||
      hasEntry(opened.work.get(), Catalogue::kFileName)) {
    return;
  }
  FileLocation earlierPath = opened.path / earlierName;
  FileLocation earlierFile = earlierPath / Catalogue::kFileName;
  if (!keptHere(earlierFile, opened.folder.get())) {
    return;
  }
  constexpr const char* kAdopting = "catalogue.sqlite.adopting";
  ::unlinkat(opened.work.get(), kAdopting, 0);
  {
    OpenLibrary previous;
    previous.path = opened.path;
    previous.folder = UniqueFd(::dup(opened.folder.get()));
    previous.workPath = previous.stagingPath = earlierPath;
    previous.work = UniqueFd(::dup(earlier.get()));
    previous.staging = UniqueFd(::dup(earlier.get()));
    previous.catalogue = std::make_unique<Catalogue>(earlierFile, stop);
    settleDeadChangeSets(previous);
    previous.catalogue->connection()
        .prepare("VACUUM INTO ?")
        .bindText(1, (opened.workPath / kAdopting).native())
        .run();
  }
  UniqueFd copy(::openat(opened.work.get(), kAdopting, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!copy.valid() || ::fsync(copy.get()) != 0 ||
      renameNoReplace(opened.work.get(), kAdopting, opened.work.get(), Catalogue::kFileName)) {
    ::unlinkat(opened.work.get(), kAdopting, 0);
    throwSystemError(errno != 0 ? errno : EIO,
                     "无法把照片库索引移到" + inQuotes(opened.workPath.native()));
  }
  ::fsync(opened.work.get());
  for (const std::string& name : namesInFolder(earlier.get())) {
    if (name.starts_with("catalogue-set-aside-")) {
      (void)renameNoReplace(earlier.get(), name, opened.work.get(), name);
    } else if (name.starts_with("catalogue.sqlite") || name == "trash.lock") {
      ::unlinkat(earlier.get(), name.c_str(), 0);
    }
  }
  // A folder that still holds something (a staging folder of a writer that lives on) stays.
  ::unlinkat(opened.folder.get(), earlierName.c_str(), AT_REMOVEDIR);
}

}  // namespace

OpenLibrary openLibrary(const FileLocation& library, const StopCheck& stop) {
  OpenLibrary opened = openFolders(library);
  adoptEarlierCatalogue(opened, stop);
  FileLocation file = opened.workPath / Catalogue::kFileName;
  for (bool again = false;; again = true) {
    try {
      opened.catalogue = openSoundCatalogue(file, opened.work.get(), stop);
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
