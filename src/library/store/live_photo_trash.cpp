#include "library/store/live_photo_trash.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "base/error.h"
#include "base/unique_fd.h"
#include "library/store/library_opening.h"
#include "library/store/no_replace_rename.h"
#include "library/store/stem_names.h"
#include "library/store/trash_folder.h"
#include "library/store/trash_journal.h"

namespace pairwell::photos {
namespace {

// Held by a mover for as long as it moves, so openings can tell its moves from dead ones.
constexpr const char* kLockName = "trash.lock";
constexpr std::string_view kInfoSuffix = ".trashinfo";

struct CataloguedFiles {
  std::string folder;
  std::string photoName;
  std::string videoName;
};

std::optional<CataloguedFiles> filesOf(Catalogue& catalogue, std::int64_t id) {
  sqlite::Statement query = catalogue.connection().prepare(
      "SELECT folder, photo_name, video_name FROM live_photos WHERE id = ? AND change_set IS NULL");
  query.bind(1, id);
  if (!query.step()) {
    return std::nullopt;
  }
  return CataloguedFiles{query.blob(0), query.blob(1), query.blob(2)};
}

void removeRow(Catalogue& catalogue, TrashJournal& journal, std::int64_t livePhoto,
               std::int64_t move) {
  catalogue.remove(livePhoto);
  journal.remove(move);
}

bool exists(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

UniqueFd openFolder(const FileLocation& folder) {
  return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd openLock(int hidden) {
  return UniqueFd(::openat(hidden, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

// Removes the information file of `name` unless the Trash holds a file of that name, whose it is.
void removeOrphanInfo(int files, int info, const std::string& name) {
  if (!exists(files, name)) {
    ::unlinkat(info, (name + std::string(kInfoSuffix)).c_str(), 0);
  }
}

// Writes the information file of `name` for `original`, only if no such file exists; false when
// one does.
bool writeInfo(int info, const std::string& name, const std::string& text) {
  std::string file = name + std::string(kInfoSuffix);
  UniqueFd out(::openat(info, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) {
    if (errno == EEXIST) {
      return false;
    }
    throwSystemError(errno, "无法写入废纸篓的信息文件" + inQuotes(file));
  }
  if (::write(out.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(out.get()) != 0) {
    int error = errno != 0 ? errno : EIO;
    ::unlinkat(info, file.c_str(), 0);
    throwSystemError(error, "无法写入废纸篓的信息文件" + inQuotes(file));
  }
  return true;
}

// One move, from recording it to removing its row.
class Move {
 public:
  Move(Catalogue& catalogue, const FileLocation& library, std::int64_t id,
       const CataloguedFiles& files, const FileLocation& homeTrash, const AfterTrashStep& after)
      : catalogue_(catalogue),
        id_(id),
        files_(files),
        dayPath_(library / files.folder),
        trash_(trashFolderFor(dayPath_ / files.photoName, homeTrash)),
        after_(after) {}

  void run() {
    day_ = openFolder(dayPath_);
    trashFiles_ = openFolder(trash_.files());
    trashInfo_ = openFolder(trash_.info());
    if (!day_.valid() || !trashFiles_.valid() || !trashInfo_.valid()) {
      fail(errno);
    }
    reserveNames();
    step(TrashStep::infoWritten);
    moveHalf(files_.photoName, photoTrashed_);
    step(TrashStep::photoMoved);
    if (std::error_code error =
            renameNoReplace(day_.get(), files_.videoName, trashFiles_.get(), videoTrashed_)) {
      // Back out, so the photo does not stay in the Trash without its movie.
      renameNoReplace(trashFiles_.get(), photoTrashed_, day_.get(), files_.photoName);
      undo();
      fail(error.value());
    }
    step(TrashStep::videoMoved);
    ::fsync(trashFiles_.get());
    ::fsync(day_.get());
    sqlite::Transaction transaction(catalogue_.connection());
    TrashJournal journal(catalogue_.connection());
    removeRow(catalogue_, journal, id_, move_);
    transaction.commit();
  }

 private:
  void step(TrashStep done) {
    if (after_) {
      after_(done);
    }
  }

  [[noreturn]] void fail(int error) {
    throwSystemError(error, "无法将" + inQuotes(files_.photoName) + "移到废纸篓");
  }

  void moveHalf(const std::string& name, const std::string& trashed) {
    if (std::error_code error = renameNoReplace(day_.get(), name, trashFiles_.get(), trashed)) {
      undo();
      fail(error.value());
    }
  }

  // Takes the first stem under which neither half nor its information file is in the Trash,
  // recording the move before anything is written there.
  void reserveNames() {
    std::string_view stem = stemOf(files_.photoName);
    std::string photoExtension = files_.photoName.substr(stem.size());
    std::string videoExtension = files_.videoName.substr(stemOf(files_.videoName).size());
    std::size_t longest =
        std::max(photoExtension.size(), videoExtension.size()) + kInfoSuffix.size();
    std::time_t now = std::time(nullptr);
    std::string photoInfo = trashInfoText(trash_, dayPath_ / files_.photoName, now);
    std::string videoInfo = trashInfoText(trash_, dayPath_ / files_.videoName, now);
    for (std::uint64_t attempt = 1;; ++attempt) {
      std::string suffix = attempt == 1 ? std::string() : "." + std::to_string(attempt);
      std::string trashedStem = fittedStem(stem, suffix, longest);
      std::string photo = trashedStem + photoExtension;
      std::string video = trashedStem + videoExtension;
      if (exists(trashFiles_.get(), photo) || exists(trashFiles_.get(), video)) {
        continue;
      }
      record(photo, video);
      if (!writeInfo(trashInfo_.get(), photo, photoInfo)) {
        continue;
      }
      if (!writeInfo(trashInfo_.get(), video, videoInfo)) {
        ::unlinkat(trashInfo_.get(), (photo + std::string(kInfoSuffix)).c_str(), 0);
        continue;
      }
      ::fsync(trashInfo_.get());
      return;
    }
  }

  void record(const std::string& photo, const std::string& video) {
    photoTrashed_ = photo;
    videoTrashed_ = video;
    sqlite::Transaction transaction(catalogue_.connection());
    TrashJournal journal(catalogue_.connection());
    if (move_ == 0) {
      move_ = journal.record({0, id_, trash_.folder.native(), photo, video});
    } else {
      journal.rename(move_, photo, video);
    }
    transaction.commit();
    if (!recorded_) {
      recorded_ = true;
      step(TrashStep::recorded);
    }
  }

  // Takes the move back: the information files it wrote and its journal row go.
  void undo() noexcept {
    try {
      for (const std::string* name : {&photoTrashed_, &videoTrashed_}) {
        ::unlinkat(trashInfo_.get(), (*name + std::string(kInfoSuffix)).c_str(), 0);
      }
      sqlite::Transaction transaction(catalogue_.connection());
      TrashJournal(catalogue_.connection()).remove(move_);
      transaction.commit();
    } catch (const std::exception&) {
      // The row stays, and the next opening undoes the move.
    }
  }

  Catalogue& catalogue_;
  std::int64_t id_;
  CataloguedFiles files_;
  FileLocation dayPath_;
  TrashFolder trash_;
  const AfterTrashStep& after_;
  UniqueFd day_;
  UniqueFd trashFiles_;
  UniqueFd trashInfo_;
  std::int64_t move_ = 0;
  bool recorded_ = false;
  std::string photoTrashed_;
  std::string videoTrashed_;
};

}  // namespace

void moveLivePhotosToTrash(const FileLocation& library, const std::vector<std::int64_t>& ids,
                           const FileLocation& homeTrash, const StopCheck& stop,
                           const AfterTrashStep& afterStep) {
  // Opening settles the moves of movers that died before this one takes the lock.
  OpenLibrary opened = openLibrary(library, stop);
  std::unique_ptr<Catalogue> catalogue = std::move(opened.catalogue);
  UniqueFd lock = openLock(opened.hidden.get());
  if (!lock.valid() || ::flock(lock.get(), LOCK_EX) != 0) {
    throwSystemError(errno,
                     "无法打开照片库文件夹" + inQuotes(Catalogue::folderIn(library).native()));
  }
  for (std::int64_t id : ids) {
    catalogue->connection().throwIfCancelled();
    std::optional<CataloguedFiles> files = filesOf(*catalogue, id);
    if (!files) {
      continue;
    }
    Move(*catalogue, library, id, *files, homeTrash, afterStep).run();
  }
}

void settleTrashMoves(Catalogue& catalogue, int library, int hidden) {
  if (!TrashJournal::existsIn(catalogue.connection())) {
    return;
  }
  TrashJournal journal(catalogue.connection());
  std::vector<TrashMove> moves = journal.moves();
  if (moves.empty()) {
    return;
  }
  // A mover holds the lock, which it made, while it moves: its moves are not dead ones.
  UniqueFd lock(::openat(hidden, kLockName, O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  for (const TrashMove& move : moves) {
    UniqueFd files = openFolder(FileLocation(move.trash) / "files");
    UniqueFd info = openFolder(FileLocation(move.trash) / "info");
    std::optional<CataloguedFiles> row = filesOf(catalogue, move.livePhoto);
    UniqueFd day;
    if (row) {
      day = UniqueFd(::openat(library, row->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    bool photoTrashed = files.valid() && exists(files.get(), move.photoTrashed);
    bool videoTrashed = files.valid() && exists(files.get(), move.videoTrashed);
    if (row && day.valid() && (photoTrashed || videoTrashed)) {
      // Half-way or further: the user asked for the Trash, so the move is finished.
      bool finished = true;
      if (!photoTrashed && exists(day.get(), row->photoName)) {
        finished = !renameNoReplace(day.get(), row->photoName, files.get(), move.photoTrashed);
      }
      if (!videoTrashed && exists(day.get(), row->videoName)) {
        finished =
            finished && !renameNoReplace(day.get(), row->videoName, files.get(), move.videoTrashed);
      }
      if (finished) {
        ::fsync(files.get());
        ::fsync(day.get());
        removeRow(catalogue, journal, move.livePhoto, move.id);
        continue;
      }
      // Not to be finished: both halves go back where they were.
      renameNoReplace(files.get(), move.photoTrashed, day.get(), row->photoName);
      renameNoReplace(files.get(), move.videoTrashed, day.get(), row->videoName);
    }
    if (files.valid() && info.valid()) {
      removeOrphanInfo(files.get(), info.get(), move.photoTrashed);
      removeOrphanInfo(files.get(), info.get(), move.videoTrashed);
    }
    journal.remove(move.id);
  }
}

}  // namespace pairwell::photos
