#pragma once

#include <memory>

#include "base/file_location.h"
#include "library/store/catalogue.h"

namespace pairwell::photos {

enum class OpeningChecks {
  changeSetsOnly,  // before each change set: mend what writers that died left behind
  everything,      // when a library is opened: also check the catalogue against the files
};

// Opens the catalogue of the existing library folder `library` (waiting for other writers
// unless `stop` says to stop), making its hidden folder when missing, after bringing the library
// back into a whole state. The files are the truth:
// - a catalogue that is missing or damaged is rebuilt from the day folders, one row for each
//   stem that has exactly one photo and one movie;
// - a change set left by a writer that died is finished when it was recorded with all its
//   files on disk and every one of them is still there, and rolled back otherwise; staging
//   folders that nobody holds are removed; a move to the Trash cut off midway is finished or
//   undone (settleTrashMoves);
// - with OpeningChecks::everything, the integrity of the database is checked and rows whose
//   files are gone are dropped.
// Change sets of live writers, in this process or another, are left alone. Throws
// std::system_error, sqlite::Error, or Cancelled.
std::unique_ptr<Catalogue> openCatalogue(const FileLocation& library, const StopCheck& stop,
                                         OpeningChecks checks);

// The prefix of staging folder names inside the catalogue folder.
inline constexpr std::string_view kStagingPrefix = "staging-";

}  // namespace pairwell::photos
