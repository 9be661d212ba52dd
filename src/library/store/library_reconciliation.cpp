#include "library/store/library_reconciliation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/folder_listing.h"
#include "base/stem_names.h"
#include "base/unique_fd.h"
#include "library/store/content_digest.h"
#include "library/store/copy_session.h"
#include "library/store/sync_engine_names.h"
#include "media/capture_moment_reading.h"
#include "scan/content_identifier.h"
#include "scan/media_kind.h"

namespace pairwell::photos {
namespace {

constexpr auto kRelaxed = sqlite::Connection::Durability::relaxed;

struct Entry {
  std::string name;
  ino_t inode = 0;
  bool regular = false;
  // Part of a Live Photo the catalogue knows (or will know).
  bool covered = false;
};

// Every entry of the open folder `folder`, with its inode number and whether it is a regular
// file (not a link).
std::vector<Entry> entriesOf(int folder) {
  std::vector<Entry> entries;
  FolderListing listing = listingOf(folder);
  if (!listing) {
    return entries;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      regular = ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(status.st_mode);
    }
    entries.push_back({std::string(name), entry->d_ino, regular, false});
  }
  return entries;
}

// Opens the entry `name` of the open folder `folder` as a regular file, without following a link.
OpenSource openEntry(int folder, const std::string& folderName, const std::string& name) {
  OpenSource opened;
  opened.location = FileLocation(folderName) / name;
  opened.fd = UniqueFd(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.fd.valid() || ::fstat(opened.fd.get(), &opened.status) != 0 ||
      !S_ISREG(opened.status.st_mode)) {
    throwSystemError(errno != 0 ? errno : EINVAL, "无法读取" + inQuotes(opened.location.native()));
  }
  int flags = ::fcntl(opened.fd.get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(opened.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return opened;
}

// The row of the Live Photo `photoName` + `videoName` in the open day folder `folder`; nothing
// when a file cannot be read, as that is no Live Photo the library can vouch for, and nothing when
// both halves carry a content identifier and they differ: those halves belong to others.
std::optional<CataloguedLivePhoto> readLivePhoto(CopySession& reading, int folder,
                                                 const std::string& folderName,
                                                 const std::string& photoName,
                                                 const std::string& videoName) {
  try {
    OpenSource photo = openEntry(folder, folderName, photoName);
    OpenSource video = openEntry(folder, folderName, videoName);
    ContentDigest digest;
    IdentifierSearch photoIdentifier;
    IdentifierSearch videoIdentifier;
    CataloguedLivePhoto livePhoto;
    livePhoto.folder = folderName;
    livePhoto.stem = std::string(stemOf(photoName));
    livePhoto.photoName = photoName;
    livePhoto.videoName = videoName;
    livePhoto.photoSize = static_cast<std::int64_t>(reading.digestOf(
        photo, digest,
        [&photoIdentifier](std::string_view piece) { photoIdentifier.feed(piece); }));
    livePhoto.videoSize = static_cast<std::int64_t>(reading.digestOf(
        video, digest,
        [&videoIdentifier](std::string_view piece) { videoIdentifier.feed(piece); }));
    if (photoIdentifier.result() && videoIdentifier.result() &&
        photoIdentifier.result() != videoIdentifier.result()) {
      return std::nullopt;
    }
    livePhoto.digest = digest.value();
    livePhoto.contentIdentifier = photoIdentifier.result();
    livePhoto.addedAt = photo.status.st_ctim.tv_sec;
    livePhoto.taken = media::captureMomentOf(photo.fd.get(), video.fd.get(), photo.status,
                                             media::currentMoment());
    livePhoto.photoInode = static_cast<std::int64_t>(photo.status.st_ino);
    livePhoto.videoInode = static_cast<std::int64_t>(video.status.st_ino);
    return livePhoto;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// The content identifier of the entry `name` of the open folder `folder`, when it carries one.
std::optional<ContentIdentifier> identifierOfEntry(int folder, const std::string& name) {
  UniqueFd file(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return file.valid() ? embeddedIdentifierOf(file.get()) : std::nullopt;
}

// One half of a Live Photo to be, as the halves of one stem are paired.
struct Half {
  Entry* entry;
  std::string stemKey;
  std::optional<ContentIdentifier> identifier;
  bool used = false;
};

// Whether two halves may be one Live Photo: not when each carries an identifier of its own.
bool mayJoin(const Half& photo, const Half& video) {
  return !photo.identifier || !video.identifier || photo.identifier == video.identifier;
}

// The Live Photos among the photos and movies written under one stem, conflict copies with
// them, each list in name order: a photo with a movie of its content identifier (one of its own
// stem first), then a photo with a free movie of its own stem, then the last photo with the last
// movie; never two halves with different identifiers.
std::vector<std::pair<Entry*, Entry*>> pairsAmong(std::vector<Half>& photos,
                                                  std::vector<Half>& videos) {
  std::vector<std::pair<Entry*, Entry*>> pairs;
  auto join = [&pairs](Half& photo, Half& video) {
    photo.used = video.used = true;
    pairs.emplace_back(photo.entry, video.entry);
  };
  // Free movies by identifier and by stem, each in name order.
  std::multimap<std::string, Half*> byIdentifier;
  std::multimap<std::string, Half*> byStem;
  for (Half& video : videos) {
    if (video.identifier) {
      byIdentifier.emplace(*video.identifier, &video);
    }
    byStem.emplace(video.stemKey, &video);
  }
  auto firstFree = [](std::multimap<std::string, Half*>& index, const std::string& key,
                      const auto& wanted) -> Half* {
    auto [from, to] = index.equal_range(key);
    for (auto it = from; it != to; ++it) {
      if (!it->second->used && wanted(*it->second)) {
        return it->second;
      }
    }
    return nullptr;
  };
  for (bool ownStemOnly : {true, false}) {
    for (Half& photo : photos) {
      if (photo.used || !photo.identifier) {
        continue;
      }
      if (Half* video = firstFree(byIdentifier, *photo.identifier, [&](const Half& candidate) {
            return !ownStemOnly || candidate.stemKey == photo.stemKey;
          })) {
        join(photo, *video);
      }
    }
  }
  for (Half& photo : photos) {
    if (photo.used) {
      continue;
    }
    if (Half* video = firstFree(byStem, photo.stemKey,
                                [&](const Half& candidate) { return mayJoin(photo, candidate); })) {
      join(photo, *video);
    }
  }
  auto isFree = [](const Half& half) { return !half.used; };
  if (std::count_if(photos.begin(), photos.end(), isFree) == 1 &&
      std::count_if(videos.begin(), videos.end(), isFree) == 1) {
    Half& photo = *std::find_if(photos.begin(), photos.end(), isFree);
    Half& video = *std::find_if(videos.begin(), videos.end(), isFree);
    if (mayJoin(photo, video)) {
      join(photo, video);
    }
  }
  return pairs;
}

// One look into a day folder that changed: which of the catalogue's rows still stand, which
// Live Photos are new there, and which names the rest of the folder takes.
class FolderLook {
 public:
  // Lists the open day folder `folder`, called `name` in the library.
  FolderLook(int folder, std::string name)
      : folder_(folder), name_(std::move(name)), entries_(entriesOf(folder)) {
    byName_.reserve(entries_.size());
    for (Entry& entry : entries_) {
      byName_.emplace(entry.name, &entry);
    }
  }

  // The rows of `rows` whose Live Photo is no longer there, under the same names, inode numbers
  // and sizes: a half gone, renamed or replaced, or read while a copy was still filling it. The
  // files of the others are taken.
  std::vector<std::int64_t> rowsGone(const std::vector<Catalogue::FolderRow>& rows) {
    std::vector<std::int64_t> gone;
    for (const Catalogue::FolderRow& row : rows) {
      Entry* photo = fileThere(row.photoName, row.photoInode, row.photoSize);
      Entry* video = fileThere(row.videoName, row.videoInode, row.videoSize);
      // A set being placed owns its rows; its files may not all be there yet.
      if (row.placing || (photo != nullptr && video != nullptr)) {
        for (Entry* half : {photo, video}) {
          if (half != nullptr) {
            half->covered = true;
          }
        }
      } else {
        gone.push_back(row.id);
      }
    }
    return gone;
  }

  // The rows of the Live Photos no row knows, among the files not taken. The photos and movies
  // of one stem are paired, with the conflict copies a sync engine made of them (see
  // pairsAmong); one photo and one movie alone are a Live Photo unless their identifiers differ.
  // Their content is read as on a rebuild, and their files are taken.
  std::vector<CataloguedLivePhoto> newLivePhotos(const StopCheck& stop) {
    struct Halves {
      std::vector<Half> photos;
      std::vector<Half> videos;
    };
    std::map<std::string, Halves> byStem;
    for (Entry& entry : entries_) {
      if (entry.covered || !entry.regular) {
        continue;
      }
      MediaKind kind = mediaKindOfName(entry.name);
      if (kind != MediaKind::none) {
        std::string_view stem = stemOf(entry.name);
        Halves& halves = byStem[stemKey(originalStem(stem))];
        (kind == MediaKind::photo ? halves.photos : halves.videos)
            .push_back({&entry, stemKey(stem), std::nullopt});
      }
    }
    CopySession reading({}, 0, stop);
    std::vector<CataloguedLivePhoto> found;
    for (auto& [key, halves] : byStem) {
      if (halves.photos.empty() || halves.videos.empty()) {
        continue;
      }
      reading.throwIfCancelled();
      std::vector<std::pair<Entry*, Entry*>> pairs;
      if (halves.photos.size() == 1 && halves.videos.size() == 1) {
        pairs.emplace_back(halves.photos.front().entry, halves.videos.front().entry);
      } else {
        for (std::vector<Half>* kind : {&halves.photos, &halves.videos}) {
          std::sort(kind->begin(), kind->end(),
                    [](const Half& a, const Half& b) { return a.entry->name < b.entry->name; });
          for (Half& half : *kind) {
            half.identifier = identifierOfEntry(folder_, half.entry->name);
          }
        }
        pairs = pairsAmong(halves.photos, halves.videos);
      }
      for (auto [photo, video] : pairs) {
        if (std::optional<CataloguedLivePhoto> livePhoto =
                readLivePhoto(reading, folder_, name_, photo->name, video->name)) {
          photo->covered = video->covered = true;
          found.push_back(std::move(*livePhoto));
        }
      }
    }
    return found;
  }

  // The names of every entry no Live Photo takes, which keep their stems from new Live Photos;
  // not those of files a sync engine is still writing, which are not there to stay.
  std::vector<std::string> otherNames() const {
    std::vector<std::string> others;
    for (const Entry& entry : entries_) {
      if (!entry.covered && !isTransferName(entry.name)) {
        others.push_back(entry.name);
      }
    }
    return others;
  }

 private:
  // The entry `name` when it is the regular file `inode` (any, when 0) of `size` bytes.
  Entry* fileThere(const std::string& name, std::int64_t inode, std::int64_t size) {
    auto found = byName_.find(name);
    if (found == byName_.end() || !found->second->regular) {
      return nullptr;
    }
    // The number the file itself reports: some file systems list others.
    struct stat file {};
    bool same = ::fstatat(folder_, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                (inode == 0 || static_cast<std::int64_t>(file.st_ino) == inode) &&
                static_cast<std::int64_t>(file.st_size) == size;
    return same ? found->second : nullptr;
  }

  int folder_;
  std::string name_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, Entry*> byName_;
};

}  // namespace

std::map<std::string, std::int64_t> dayFoldersIn(int library) {
  std::map<std::string, std::int64_t> folders;
  for (const Entry& entry : entriesOf(library)) {
    struct stat status {};
    if (!entry.name.starts_with('.') &&
        ::fstatat(library, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode)) {
      folders[entry.name] = static_cast<std::int64_t>(status.st_ino);
    }
  }
  return folders;
}

std::optional<FolderState> currentFolderState(int library, std::string_view name) {
  struct stat status {};
  if (name == kLibraryFolderState) {
    if (::fstat(library, &status) != 0) {
      return std::nullopt;
    }
    return FolderState::of(status);
  }
  std::string text(name);
  if (::fstatat(library, text.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(status.st_mode)) {
    return std::nullopt;
  }
  return FolderState::of(status);
}

void reconcileFolder(Catalogue& catalogue, int library, const std::string& folderName,
                     const StopCheck& stop) {
  if (catalogue.readOnly()) {
    return;
  }
  std::optional<FolderState> before = catalogue.folderState(folderName);
  UniqueFd folder(::openat(library, folderName.c_str(), kFolderFlags));
  struct stat status {};
  if (!folder.valid() || ::fstat(folder.get(), &status) != 0) {
    if (before) {
      sqlite::Transaction transaction(catalogue.connection(), kRelaxed);
      if (catalogue.folderState(folderName) == before) {
        catalogue.forgetFolder(folderName);
      }
      transaction.commit();
    }
    return;
  }
  // Taken before the listing: whatever changes while it is read shows as a change next time.
  FolderState listed = FolderState::of(status);
  if (before == listed) {
    return;
  }
  FolderLook look(folder.get(), folderName);
  std::vector<std::int64_t> gone = look.rowsGone(catalogue.rowsIn(folderName));
  std::vector<CataloguedLivePhoto> found = look.newLivePhotos(stop);
  std::vector<std::string> others = look.otherNames();

  sqlite::Transaction transaction(catalogue.connection(), kRelaxed);
  // Another writer may have brought the folder up to date meanwhile; its view stands.
  if (catalogue.folderState(folderName) != before) {
    return;
  }
  for (std::int64_t id : gone) {
    catalogue.remove(id);
  }
  for (const CataloguedLivePhoto& livePhoto : found) {
    // A Live Photo of the catalogue may hold the stem already, under other names.
    if (!catalogue.add(livePhoto, Catalogue::IfStemTaken::skip)) {
      others.push_back(livePhoto.photoName);
      others.push_back(livePhoto.videoName);
    }
  }
  catalogue.replaceOtherNames(folderName, others);
  catalogue.setFolderState(folderName, listed);
  transaction.commit();
}

void reconcileLibrary(Catalogue& catalogue, int library, const StopCheck& stop) {
  if (catalogue.readOnly()) {
    return;
  }
  std::map<std::string, FolderState> remembered = catalogue.folderStates();
  std::optional<FolderState> libraryBefore;
  if (auto found = remembered.find(std::string(kLibraryFolderState)); found != remembered.end()) {
    libraryBefore = found->second;
    remembered.erase(found);
  }
  std::optional<FolderState> libraryNow = currentFolderState(library, kLibraryFolderState);
  if (!libraryNow) {
    throwSystemError(errno, "无法读取照片库文件夹");
  }

  std::vector<std::string> folders;
  if (libraryBefore == libraryNow) {
    // No folder was added, removed or renamed: the remembered ones are all there are.
    for (const auto& [name, state] : remembered) {
      folders.push_back(name);
    }
  } else {
    std::map<std::string, std::int64_t> current = dayFoldersIn(library);
    std::map<std::int64_t, std::string> added;  // by inode
    for (const auto& [name, inode] : current) {
      if (!remembered.contains(name)) {
        added[inode] = name;
      }
      folders.push_back(name);
    }
    std::vector<std::pair<std::string, std::string>> renamed;
    std::vector<std::string> gone;
    for (const auto& [name, state] : remembered) {
      if (current.contains(name)) {
        continue;
      }
      if (auto to = added.find(state.inode); to != added.end()) {
        renamed.emplace_back(name, to->second);
        added.erase(to);
      } else {
        gone.push_back(name);
      }
    }
    // Rows of folders the catalogue never looked at (it was rebuilt or brought up to date from
    // an earlier version) whose folders are gone.
    for (std::string& folder : catalogue.foldersWithLivePhotos()) {
      if (!current.contains(folder) && !remembered.contains(folder)) {
        gone.push_back(std::move(folder));
      }
    }
    if (!renamed.empty() || !gone.empty()) {
      sqlite::Transaction transaction(catalogue.connection(), kRelaxed);
      // Another writer may have done this meanwhile.
      if (catalogue.folderState(std::string(kLibraryFolderState)) == libraryBefore) {
        for (const auto& [from, to] : renamed) {
          catalogue.renameFolder(from, to);
        }
        for (const std::string& folder : gone) {
          catalogue.forgetFolder(folder);
        }
      }
      transaction.commit();
    }
  }
  for (const std::string& folder : folders) {
    if (stop && stop()) {
      throw Cancelled();
    }
    reconcileFolder(catalogue, library, folder, stop);
  }
  if (libraryBefore != libraryNow) {
    // Only now that every folder was looked at: a look cut short starts again next time.
    sqlite::Transaction transaction(catalogue.connection(), kRelaxed);
    if (catalogue.folderState(std::string(kLibraryFolderState)) == libraryBefore) {
      catalogue.setFolderState(std::string(kLibraryFolderState), *libraryNow);
    }
    transaction.commit();
  }
}

}  // namespace pairwell::photos
