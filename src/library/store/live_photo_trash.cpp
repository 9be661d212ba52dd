/*
 * Moves Live Photos, chosen by catalogue id, into a Trash folder, with an information file for
 * each half, and journals every move so that an interrupted one can be settled later.
 * moveLivePhotosToTrash opens the library, takes an exclusive lock on a file in its work folder,
 * and runs one Move per id that the journal knows files for. A Move opens the day folder and the
 * Trash's files and info folders, and reserves free names by recording a journal row before
 * writing the information files. It then moves the photo and then the movie, flushes both folders,
 * and only after that deletes the row. A failure along the way renames back what moved and removes
 * the information files and the row.
 */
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
#include "base/folder_listing.h"
#include "base/stem_names.h"
#include "base/unique_fd.h"
#include "library/store/library_opening.h"
#include "library/store/no_replace_rename.h"
#include "library/store/trash_folder.h"
#include "library/store/trash_journal.h"
#include "library/store/trash_recovery.h"

namespace pairwell::photos {
namespace {

UniqueFd openFolder(const FileLocation& folder) {
  return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The lock file is created when missing and is never opened through a link.
UniqueFd openLock(int work) {
  return UniqueFd(
      ::openat(work, TrashJournal::kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

// Writes the information file of `name` for `original`, only if no such file exists; false when
// one does.
bool writeInfo(int info, const std::string& name, const std::string& text) {
  std::string file = name + std::string(kTrashInfoSuffix);
  // O_EXCL makes taking a name a single step: EEXIST returns false so the caller tries the next
  // stem.
  UniqueFd out(::openat(info, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.valid()) {
    if (errno == EEXIST) {
      return false;
    }
    throwSystemError(errno, "无法写入废纸篓的信息文件" + inQuotes(file));
  }
  if (::write(out.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(out.get()) != 0) {
    // A short write can leave errno at 0, which becomes EIO. The partial file is removed so its
    // name is free again.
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
       const LivePhotoFiles& files, const FileLocation& homeTrash, const AfterTrashStep& after)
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
    // The journal row exists before anything is written to the Trash or renamed, so a mover that
    // dies part way leaves a row for the next opening to settle.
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
    // The row is deleted only after both folders are flushed.
    sqlite::Transaction transaction(catalogue_.connection());
    TrashJournal(catalogue_.connection()).finish({move_, id_, {}, {}, {}});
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
    // The longest name either half or its information file will get, which fittedStem is given so
    // that the stem fits all of them.
    std::size_t longest =
        std::max(photoExtension.size(), videoExtension.size()) + kTrashInfoSuffix.size();
    std::time_t now = std::time(nullptr);
    std::string photoInfo = trashInfoText(trash_, dayPath_ / files_.photoName, now);
    std::string videoInfo = trashInfoText(trash_, dayPath_ / files_.videoName, now);
    for (std::uint64_t attempt = 1;; ++attempt) {
      // Attempt 1 uses the bare stem, attempt 2 adds ".2", attempt 3 adds ".3", and so on, until
      // every name is free.
      std::string suffix = attempt == 1 ? std::string() : "." + std::to_string(attempt);
      std::string trashedStem = fittedStem(stem, suffix, longest);
      std::string photo = trashedStem + photoExtension;
      std::string video = trashedStem + videoExtension;
      if (hasEntry(trashFiles_.get(), photo) || hasEntry(trashFiles_.get(), video)) {
        continue;
      }
      // Recorded before writeInfo, so the journal names the files before they exist. On a retry,
      // record() renames the same row.
      record(photo, video);
      if (!writeInfo(trashInfo_.get(), photo, photoInfo)) {
        continue;
      }
      if (!writeInfo(trashInfo_.get(), video, videoInfo)) {
        ::unlinkat(trashInfo_.get(), (photo + std::string(kTrashInfoSuffix)).c_str(), 0);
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
    // A move_ of 0 means no row yet: the first call inserts one and later calls rename it. The
    // `recorded` step is reported only once.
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
        ::unlinkat(trashInfo_.get(), (*name + std::string(kTrashInfoSuffix)).c_str(), 0);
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
  LivePhotoFiles files_;
  FileLocation dayPath_;
  TrashFolder trash_;
  // A reference to the caller's callback, which must outlive this Move.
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
  // The lock is taken once, before the first move, and covers all the ids.
  UniqueFd lock = openLock(opened.work.get());
  if (!lock.valid() || ::flock(lock.get(), LOCK_EX) != 0) {
    throwSystemError(errno, "无法打开照片库的工作文件夹" + inQuotes(opened.workPath.native()));
  }
  for (std::int64_t id : ids) {
    // Cancellation is checked between Live Photos, never in the middle of a move.
    catalogue->connection().throwIfCancelled();
    std::optional<LivePhotoFiles> files = TrashJournal(catalogue->connection()).filesOf(id);
    if (!files) {
      // Ids the journal finds no files for are skipped without an error.
      continue;
    }
    Move(*catalogue, library, id, *files, homeTrash, afterStep).run();
  }
}

}  // namespace pairwell::photos
