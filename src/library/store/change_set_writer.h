#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/stop_check.h"
#include "base/thread_pool.h"
#include "library/photo_library.h"
#include "library/store/library_opening.h"
#include "library/store/live_photo_placement.h"

namespace pairwell::photos {

// One source file of a requested Live Photo. Paths are texts: a FileLocation keeps every
// component apart too, which costs ten times the memory in a set of a hundred thousand Live
// Photos.
struct SourceFile {
  std::string path;
  MoveFile shouldMoveFile = MoveFile::no;
  PrivateCopy privateCopy = PrivateCopy::no;
  std::optional<std::string> contentIdentifier;
  // See ResourceCreationOptions::listedBelow; shared by the files of one walk.
  std::shared_ptr<const std::string> listedBelow;
};

// One Live Photo a change set asks for; the pointers stay valid while it is written.
struct RequestedLivePhoto {
  const SourceFile* photo = nullptr;
  const SourceFile* video = nullptr;
  AssetPlaceholder* placeholder = nullptr;
};

// Where and how one change set is written.
struct ChangeSetTarget {
  std::string dayFolder;
  ChangeOptions options;
  // Asked as often as options.cancellation; either stops the set.
  StopCheck stop;
  BeforePlacement beforePlacement;
  // Where the disk's cache is emptied and files are flushed beside the set; may be null.
  ThreadPool* workers = nullptr;
};

// Writes `requests` into the open library `library` as one change set (see DiskChangeSet::apply
// for the steps and what they promise), filling every placeholder once the set is complete.
// Throws Cancelled, Error or sqlite::Error after rolling the set back.
void writeChangeSet(OpenLibrary& library, const std::vector<RequestedLivePhoto>& requests,
                    const ChangeSetTarget& target);

}  // namespace pairwell::photos
