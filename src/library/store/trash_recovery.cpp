#include "library/store/trash_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/folder_listing.h"
#include "base/unique_fd.h"
#include "library/store/no_replace_rename.h"
#include "library/store/trash_journal.h"

namespace pairwell::photos {
namespace {

UniqueFd openFolder(const FileLocation& folder) {
  return UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Removes the information file of `name` unless the Trash holds a file of that name, whose it is.
void removeOrphanInfo(int files, int info, const std::string& name) {
  if (!hasEntry(files, name)) {
    ::unlinkat(info, (name + std::string(kTrashInfoSuffix)).c_str(), 0);
  }
}

// Moves what is left of a half-way move into the Trash; whether both halves are there now.
bool finishMove(const TrashMove& move, const LivePhotoFiles& row, int day, int files,
                bool photoTrashed, bool videoTrashed) {
  bool finished = true;
  if (!photoTrashed && hasEntry(day, row.photoName)) {
    finished = !renameNoReplace(day, row.photoName, files, move.photoTrashed);
  }
  if (!videoTrashed && hasEntry(day, row.videoName)) {
    finished = finished && !renameNoReplace(day, row.videoName, files, move.videoTrashed);
  }
  return finished;
}

}  // namespace

void settleTrashMoves(Catalogue& catalogue, int library, int work) {
  if (!TrashJournal::existsIn(catalogue.connection())) {
    return;
  }
  TrashJournal journal(catalogue.connection());
  std::vector<TrashMove> moves = journal.moves();
  if (moves.empty()) {
    return;
  }
  // A mover holds the lock, which it made, while it moves: its moves are not dead ones.
  UniqueFd lock(::openat(work, TrashJournal::kLockName, O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    return;
  }
  for (const TrashMove& move : moves) {
    UniqueFd files = openFolder(FileLocation(move.trash) / "files");
    UniqueFd info = openFolder(FileLocation(move.trash) / "info");
    std::optional<LivePhotoFiles> row = journal.filesOf(move.livePhoto);
    UniqueFd day;
    if (row) {
      day = UniqueFd(::openat(library, row->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    bool photoTrashed = files.valid() && hasEntry(files.get(), move.photoTrashed);
    bool videoTrashed = files.valid() && hasEntry(files.get(), move.videoTrashed);
    if (row && day.valid() && (photoTrashed || videoTrashed)) {
      // Half-way or further: the user asked for the Trash, so the move is finished.
      if (finishMove(move, *row, day.get(), files.get(), photoTrashed, videoTrashed)) {
        ::fsync(files.get());
        ::fsync(day.get());
        journal.finish(move);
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
