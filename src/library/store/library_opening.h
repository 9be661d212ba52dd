#pragma once

#include <memory>

#include "base/file_location.h"
#include "base/unique_fd.h"
#include "library/store/catalogue.h"

namespace pairwell::photos {

// An on-disk library as a change set works on it.
struct OpenLibrary {
  FileLocation path;
  UniqueFd folder;  // the library folder (it may be reached through a link)
  // This computer's work folder of the library (workFolderOf): the catalogue, locks, journals.
  FileLocation workPath;
  UniqueFd work;
  // Where this computer's change sets make their staging folders: the work folder when it lies on
  // the library's file system, else a folder of this computer's inside the library
  // (inLibraryStagingName).
  FileLocation stagingPath;
  UniqueFd staging;
  std::unique_ptr<Catalogue> catalogue;
};

// Opens the existing library folder `library` and its catalogue (waiting for other writers
// unless `stop` says to stop), making this computer's work folder of it when missing, after
// bringing the library back into a whole state. The files are the truth:
// - a catalogue that is missing, damaged or not this program's is set aside inside the work
//   folder, kept, and built again from the day folders (see setCatalogueAside for damage found
//   later); one of a later version of this program is refused, and left alone;
// - the catalogue an earlier version kept inside the library (kEarlierWorkFolder) is taken over
//   once, when it was this computer's (it knew the library folder by its inode): its change sets
//   and Trash moves settled as it left them, it moves into the work folder, and the earlier
//   folder goes; another computer's is left alone, and this computer's catalogue is built from
//   the files;
// - change sets of writers that died are settled (see settleDeadChangeSets), and staging
//   folders that nobody holds are removed; a move to the Trash cut off midway is finished or
//   undone (settleTrashMoves);
// - the catalogue is brought up to date with the day folders that changed since it last looked
//   (see reconcileLibrary).
// On a disk too full for SQLite to make its shared-memory file, the catalogue is opened as it
// lies on disk, read-only (when no other writer has changes in flight), and nothing is mended;
// that is enough to find what is already in the library. Change sets of live writers, in this
// process or another, are left alone; another computer's are never seen. Throws Error (naming the
// file or folder), sqlite::Error, or Cancelled.
OpenLibrary openLibrary(const FileLocation& library, const StopCheck& stop);

// Moves the catalogue of `library` aside inside its work folder, kept under a name that tells
// when, so the next opening builds a new one from the files: for a catalogue found damaged while
// it was used.
void setCatalogueAside(OpenLibrary& library);

// Settles the change sets whose writers died: a set recorded as placing, with all its files
// either in place or still staged, is finished; any other is rolled back (a set that never
// reached placing only loses its rows). Their staging folders go. Does nothing when the
// catalogue can only be read.
void settleDeadChangeSets(OpenLibrary& library);

// The prefix of staging folder names inside the catalogue folder.
inline constexpr std::string_view kStagingPrefix = "staging-";

}  // namespace pairwell::photos
