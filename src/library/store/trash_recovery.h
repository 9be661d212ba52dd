#pragma once

#include "library/store/catalogue.h"

namespace pairwell::photos {

// The suffix of a Trash information file's name.
inline constexpr std::string_view kTrashInfoSuffix = ".trashinfo";

// Finishes the Trash moves that movers which died left in the catalogue's journal (see
// TrashJournal): a move with a half in the Trash is finished, any other is undone (its
// information files go). Moves of live movers, which hold TrashJournal::kLockName, are left alone.
// Runs inside a write transaction on `catalogue`; `library` is the open library folder, `work`
// its open catalogue folder.
void settleTrashMoves(Catalogue& catalogue, int library, int work);

}  // namespace pairwell::photos
