#pragma once

#include <vector>

#include <optional>
#include <string>

#include "base/stop_check.h"
#include "base/thread_pool.h"
#include "library/photo_library.h"
#include "library/store/library_opening.h"
#include "library/store/live_photo_placement.h"
#include "scan/live_photo_pair.h"

namespace pairwell::photos {

// One source file of a Live Photo to add. Paths are texts: a FileLocation keeps every component
// apart too, which costs ten times the memory in a set of a hundred thousand Live Photos.
struct SourceFile {
  std::string path;
  FileOrigin origin;

  // The folder whose walk listed the file, or "" for a file the user named itself.
  const std::string& listedIn() const;
};

// One Live Photo a change set is to add.
struct RequestedLivePhoto {
  SourceFile photo;
  SourceFile video;
  // The photo's content identifier, kept in the catalogue.
  std::optional<std::string> contentIdentifier;
};

// Whether a change set reads when each Live Photo was taken. Skipping it (benchmarks measure what
// it costs) files each under the moment of the import.
enum class MomentReading { read, skip };

// Where and how one change set is written.
struct ChangeSetTarget {
  // The day folder every Live Photo of the set goes to; nothing: each goes to the folder of the
  // day it was taken ("2019-07-04"), as the library files them.
  std::optional<std::string> dayFolder;
  ChangeOptions options;
  // Asked as often as options.cancellation; either stops the set.
  StopCheck stop;
  BeforePlacement beforePlacement;
  // Where the disk's cache is emptied and files are flushed beside the set; may be null.
  ThreadPool* workers = nullptr;
  MomentReading moments = MomentReading::read;
};

// Writes `requests` into the open library `library` as one change set (see applyChangeSet for
// the steps and what they promise) and returns where each Live Photo is, in request order.
// Throws Cancelled, Error or sqlite::Error after rolling the set back.
std::vector<Placement> writeChangeSet(OpenLibrary& library,
                                      const std::vector<RequestedLivePhoto>& requests,
                                      const ChangeSetTarget& target);

}  // namespace pairwell::photos
