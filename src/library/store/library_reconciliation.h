#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/stop_check.h"
#include "library/store/catalogue.h"

// Keeping the catalogue true to the files, cheaply. The catalogue remembers, for the library
// folder and for each day folder, its inode number and modification time as of the last time it
// looked inside. Adding, removing or renaming an entry changes a folder's modification time, and
// renaming a folder keeps its inode number; so one look at each folder tells which ones changed,
// and only those are listed again.
namespace pairwell::photos {

// The day folders of the open library folder `library`: every real folder in it whose name does
// not start with a dot, by name, with its inode number.
std::map<std::string, std::int64_t> dayFoldersIn(int library);

// The state of the folder `name` below the open folder `library` (kLibraryFolderState: the
// library itself) as it is now; nothing when it is no real folder (missing, or a link).
std::optional<FolderState> currentFolderState(int library, std::string_view name);

// Brings the catalogue up to date with every day folder of the open library folder `library`
// that changed since the catalogue last looked: a folder renamed keeps its rows under its new
// name, a folder removed loses them, and a folder whose entries changed is listed again (see
// reconcileFolder). Rows of change sets being placed are left alone. Does nothing to a catalogue
// that can only be read. Throws Cancelled once `stop` says to stop, Error for the disk.
void reconcileLibrary(Catalogue& catalogue, int library, const StopCheck& stop);

// Brings the rows of the day folder `folder` up to date when it changed since the catalogue last
// looked, by listing it: a Live Photo whose files are there, under the same names, inode numbers
// and sizes, stays; one with a half gone, renamed or replaced, or read while a copy was still
// filling it, loses its row (the remaining files are left alone, and read again as new); every stem
// with exactly one photo and one movie that no row knows gets a row, its content read as on a
// rebuild; every other entry is remembered for the stem it takes.
void reconcileFolder(Catalogue& catalogue, int library, const std::string& folder,
                     const StopCheck& stop);

}  // namespace pairwell::photos
