#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "library/store/catalogue.h"

// Moving the recorded Live Photos of a change set between its staging folder and their day
// folders. The catalogue rows say where each half goes; the inode numbers in them tell the
// set's own files from any others, so nothing else is ever moved or removed.
namespace pairwell::photos {

// Called before each file of a change set is moved into view, with the number of files the set
// has placed so far. It may throw to make the set fail there, or wait; tests use it to break a
// set midway or to hold two sets side by side. Empty means nothing is called.
using BeforePlacement = std::function<void(std::size_t placedFiles)>;

// Whether every half of `livePhotos` is either in its place or still in the staging folder
// `staging` (an open folder, or -1 when it is gone).
bool canPlace(int library, int staging, const std::vector<CataloguedLivePhoto>& livePhotos);

// Moves every half still in `staging` into its place in the day folders below the open folder
// `library` (making a missing day folder), the movie before the photo, without replacing
// anything, then flushes the day folders. Throws std::system_error when a file cannot be placed,
// a name being taken by another file among them; what was placed stays for removePlaced.
void placeAll(int library, int staging, const std::vector<CataloguedLivePhoto>& livePhotos,
              const BeforePlacement& beforePlacement = {});

// Removes from the day folders every half of `livePhotos` that was placed there, and flushes
// them. Failures are ignored.
void removePlaced(int library, const std::vector<CataloguedLivePhoto>& livePhotos) noexcept;

}  // namespace pairwell::photos
