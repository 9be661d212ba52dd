#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/file_location.h"
#include "base/stop_check.h"
#include "library/store/catalogue.h"

namespace pairwell::photos {

// The steps of one Live Photo's move to the Trash, in order.
enum class TrashStep {
  recorded,     // the move is in the catalogue's journal; nothing is in the Trash yet
  infoWritten,  // both information files are in the Trash, under the names the halves will take
  photoMoved,   // the photo is in the Trash
  videoMoved,   // the movie is in the Trash too; the catalogue row goes next
};

// Called after each step; tests use it to cut a move off there. Empty means nothing is called.
using AfterTrashStep = std::function<void(TrashStep)>;

// Moves the Live Photos `ids` of the library in `library` to the freedesktop Trash (see
// trashFolderFor; `homeTrash` is the home Trash), in order: both halves of each under one stem
// ("IMG_0001.HEIC" and "IMG_0001.MOV", or "IMG_0001.2.HEIC" and "IMG_0001.2.MOV" when the Trash
// has either name already), each with its information file, and its catalogue row removed. A
// Live Photo no longer in the catalogue is skipped. Never leaves one half without the other: a
// move that fails is undone, and one cut off by a crash is finished or undone by the next opening
// of the library. Throws Error saying which Live Photo could not be moved and why (those before it
// stay in the Trash), or Cancelled.
void moveLivePhotosToTrash(const FileLocation& library, const std::vector<std::int64_t>& ids,
                           const FileLocation& homeTrash, const StopCheck& stop,
                           const AfterTrashStep& afterStep = {});

}  // namespace pairwell::photos
