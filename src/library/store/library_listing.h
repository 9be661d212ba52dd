#pragma once

#include <string>
#include <vector>

#include "base/file_location.h"
#include "base/stop_check.h"
#include "base/thread_pool.h"
#include "library/library_order.h"
#include "library/store/moment_catch_up.h"

// Reading a library the one way every front end reads it ("照片" and `--list` alike): opened as
// writers open it, then read through a CatalogueReader.
namespace pairwell::photos {

// Opens the library in `library` as every writer opens it, which mends what a crash left and
// brings the catalogue up to date with the files (see openLibrary), when its folder exists: a
// missing library is not made. Throws Error with the text every front end shows, or Cancelled
// once `stop` says to stop.
void mendLibrary(const FileLocation& library, const StopCheck& stop);

// The names of the day folders of the library in `library`, where its Live Photos are (see
// dayFoldersIn); none when it cannot be read.
std::vector<std::string> dayFoldersOf(const FileLocation& library);

// Opens the library as mendLibrary does and reads the moments an earlier version did not (see
// readMissingMoments), telling `progress` how far it came; a missing library is not made. Throws
// as mendLibrary does.
void bringMomentsForward(const FileLocation& library, ThreadPool* workers, const StopCheck& stop,
                         const MomentsRead& progress = {});

// Mends the library and brings its moments forward (bringMomentsForward), then lists its Live
// Photos in grid order; a missing library lists none. Throws as mendLibrary and CatalogueReader
// do.
std::vector<LibraryItem> listLibrary(const FileLocation& library, const StopCheck& stop,
                                     ThreadPool* workers = nullptr);

}  // namespace pairwell::photos
