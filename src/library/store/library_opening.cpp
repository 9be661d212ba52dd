#include "library/store/library_opening.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/error.h"
#include "base/file_removal.h"
#include "base/folder_listing.h"
#include "base/unique_fd.h"
#include "library/store/content_digest.h"
#include "library/store/copy_session.h"
#include "library/store/live_photo_placement.h"
#include "library/store/live_photo_trash.h"
#include "library/store/stem_names.h"
#include "scan/content_identifier.h"
#include "scan/media_kind.h"

namespace pairwell::photos {
namespace {

// Staging folders of earlier versions, directly in the library folder.
constexpr std::string_view kOldStagingPrefix = ".staging-";

UniqueFd openFolder(int at, const std::string& name) {
  return UniqueFd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
}

// A folder nobody holds: the writer that made it is gone. Keeps it locked while `held` lives.
bool isAbandoned(int at, const std::string& name, UniqueFd& held) {
  held = openFolder(at, name);
  return !held.valid() || ::flock(held.get(), LOCK_EX | LOCK_NB) == 0;
}

std::unique_ptr<Catalogue> openSoundCatalogue(const FileLocation& library, const StopCheck& stop,
                                              OpeningChecks checks) {
  try {
    auto catalogue = std::make_unique<Catalogue>(library, stop);
    if (checks == OpeningChecks::everything) {
      catalogue->checkIntegrity();
    }
    return catalogue;
  } catch (const sqlite::Error& error) {
    if (!error.damaged()) {
      throw;
    }
  }
  // The files are the truth: a damaged catalogue goes and is built again from them.
  FileLocation file = Catalogue::folderIn(library) / "catalogue.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"}) {
    ::unlink((file.native() + suffix).c_str());
  }
  return std::make_unique<Catalogue>(library, stop);
}

// The row of the Live Photo `photoName` + `videoName` in `folderPath`, the open day folder
// `folderName`; nothing when a file cannot be read, as that is no Live Photo the library can vouch
// for.
std::optional<CataloguedLivePhoto> readLivePhoto(CopySession& reading,
                                                 const FileLocation& folderPath,
                                                 const std::string& folderName,
                                                 const std::string& photoName,
                                                 const std::string& videoName) {
  try {
    OpenSource photo = openSource(folderPath / photoName);
    OpenSource video = openSource(folderPath / videoName);
    ContentDigest digest;
    CataloguedLivePhoto livePhoto;
    livePhoto.folder = folderName;
    livePhoto.stem = std::string(stemOf(photoName));
    livePhoto.photoName = photoName;
    livePhoto.videoName = videoName;
    livePhoto.photoSize = static_cast<std::int64_t>(reading.digestOf(photo, digest));
    livePhoto.videoSize = static_cast<std::int64_t>(reading.digestOf(video, digest));
    livePhoto.digest = digest.value();
    livePhoto.contentIdentifier = embeddedIdentifier(photo.location);
    livePhoto.addedAt = photo.status.st_ctim.tv_sec;
    livePhoto.photoInode = static_cast<std::int64_t>(photo.status.st_ino);
    livePhoto.videoInode = static_cast<std::int64_t>(video.status.st_ino);
    return livePhoto;
  } catch (const Error& unreadable) {
    return std::nullopt;
  }
}

// Adds a row for every stem of every day folder that has exactly one photo and one movie.
void rebuild(Catalogue& catalogue, int library, const StopCheck& stop) {
  CopySession reading({}, 0, stop);
  for (const std::string& folderName : namesInFolder(library)) {
    if (folderName.starts_with('.')) {
      continue;
    }
    UniqueFd folder = openFolder(library, folderName);
    if (!folder.valid()) {
      continue;
    }
    struct Halves {
      std::vector<std::string> photos;
      std::vector<std::string> videos;
    };
    std::map<std::string, Halves> byStem;
    for (const std::string& name : namesInFolder(folder.get())) {
      MediaKind kind = mediaKindOfName(name);
      if (kind == MediaKind::none) {
        continue;
      }
      Halves& halves = byStem[stemKey(stemOf(name))];
      (kind == MediaKind::photo ? halves.photos : halves.videos).push_back(name);
    }
    for (const auto& [key, halves] : byStem) {
      if (halves.photos.size() != 1 || halves.videos.size() != 1) {
        continue;
      }
      FileLocation folderPath = FileLocation("/proc/self/fd") / std::to_string(folder.get());
      if (std::optional<CataloguedLivePhoto> livePhoto = readLivePhoto(
              reading, folderPath, folderName, halves.photos.front(), halves.videos.front())) {
        catalogue.add(*livePhoto);
      }
    }
  }
}

// Finishes or rolls back the change sets of writers that died; returns the staging folders to
// remove once that is committed.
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
    }
    if (!finished) {
      removePlaced(library, livePhotos);
      catalogue.removeChangeSet(set.id);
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

void dropRowsWithoutFiles(Catalogue& catalogue, int library) {
  std::vector<std::int64_t> gone;
  catalogue.forEachComplete([&](const CataloguedLivePhoto& livePhoto) {
    struct stat status {};
    for (const std::string* name : {&livePhoto.photoName, &livePhoto.videoName}) {
      std::string path = livePhoto.folder + "/" + *name;
      if (::fstatat(library, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        gone.push_back(livePhoto.id);
        return;
      }
    }
  });
  if (gone.empty()) {
    return;
  }
  sqlite::Transaction transaction(catalogue.connection());
  for (std::int64_t id : gone) {
    catalogue.remove(id);
  }
  transaction.commit();
}

}  // namespace

std::unique_ptr<Catalogue> openCatalogue(const FileLocation& library, const StopCheck& stop,
                                         OpeningChecks checks) {
  UniqueFd libraryFolder(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!libraryFolder.valid()) {
    throwSystemError(errno, "无法打开照片库" + inQuotes(library.native()));
  }
  FileLocation hiddenPath = Catalogue::folderIn(library);
  if (::mkdirat(libraryFolder.get(), hiddenPath.filename().c_str(), 0777) == 0) {
    ::fsync(libraryFolder.get());
  } else if (errno != EEXIST) {
    throwSystemError(errno, "无法创建照片库文件夹" + inQuotes(hiddenPath.native()));
  }
  UniqueFd hidden = openFolder(libraryFolder.get(), hiddenPath.filename());
  if (!hidden.valid()) {
    throwSystemError(errno, "无法打开照片库文件夹" + inQuotes(hiddenPath.native()));
  }
  std::unique_ptr<Catalogue> catalogue = openSoundCatalogue(library, stop, checks);

  std::vector<UniqueFd> held;
  std::vector<std::string> settled;
  {
    sqlite::Transaction transaction(catalogue->connection());
    if (!catalogue->isBuilt()) {
      rebuild(*catalogue, libraryFolder.get(), stop);
      catalogue->markBuilt();
    }
    settled = settleChangeSets(*catalogue, libraryFolder.get(), hidden.get(), held);
    settleTrashMoves(*catalogue, libraryFolder.get(), hidden.get());
    transaction.commit();
  }
  for (const std::string& name : settled) {
    removeItemIgnoringFailure(hiddenPath / name);
  }
  for (const std::string& name : namesInFolder(libraryFolder.get())) {
    UniqueFd staging;
    if (name.starts_with(kOldStagingPrefix) && isAbandoned(libraryFolder.get(), name, staging)) {
      removeItemIgnoringFailure(library / name);
    }
  }
  if (checks == OpeningChecks::everything) {
    dropRowsWithoutFiles(*catalogue, libraryFolder.get());
  }
  return catalogue;
}

}  // namespace pairwell::photos
