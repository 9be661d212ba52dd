#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/cancellation.h"
#include "base/progress.h"
#include "base/task_queue.h"
#include "library/import_result.h"
#include "library/photo_library.h"
#include "scan/live_photo_pair.h"

namespace pairwell {

// What a caller may add to one import.
struct ImportOptions {
  // Folders that hold this run's own unpacked copies (never a user's own files). A source inside
  // one of them may be taken into the library by hard link instead of being copied.
  std::vector<FileLocation> privateFolders;
  // Hears how writing moves on (bytes), on a thread of the library's.
  ProgressHandler progress;
  // Once requested, the change set is rolled back and the import fails with Cancelled; a set
  // that has already been recorded as complete finishes instead.
  std::shared_ptr<const Cancellation> cancellation;
  // What the user handed over (folders and files), as the scan took them: a source found by
  // walking one of these folders, or a private folder, is opened without following a link below
  // it (ResourceCreationOptions::listedBelow).
  std::vector<FileLocation> inputs = {};
};

// Writes Live Photo pairs into the photo library, one change set per call.
class PhotosImporter {
 public:
  // `photos` and `mainQueue` must outlive every call in flight.
  PhotosImporter(photos::PhotoLibraryPlatform& photos, TaskQueue& mainQueue);

  // Asks for add-only access, then writes every pair as one asset (photo, then paired video),
  // marking sources inside `options.privateFolders` as private copies, telling for each source
  // the folder whose walk listed it (see ImportOptions::inputs) and handing on the photo's
  // content identifier, progress and cancellation. Returns at once; `completion` is
  // called exactly once, from a task on the main queue: success with the number of pairs and
  // where each went (a pair already in the library counts, as "kept"); photosDenied, naming the
  // folder the library cannot write into and why, when it says;
  // photosFailed with the library's message; or Cancelled, passed on as it is.
  void importPairs(std::vector<LivePhotoPair> pairs, std::function<void(ImportResult)> completion,
                   ImportOptions options = {}) const;

 private:
  photos::PhotoLibraryPlatform& photos_;
  TaskQueue& mainQueue_;
};

}  // namespace pairwell
