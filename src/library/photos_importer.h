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
  // Hears how writing moves on (bytes), on a thread of the library's.
  ProgressHandler progress;
  // Once requested, the change set is rolled back and the import fails with Cancelled; a set
  // that has already been recorded as complete finishes instead.
  std::shared_ptr<const Cancellation> cancellation;
};

// Writes Live Photo pairs into the photo library, one change set per call.
class PhotosImporter {
 public:
  // `library` and `mainQueue` must outlive every call in flight.
  PhotosImporter(photos::PhotoLibrary& library, TaskQueue& mainQueue);

  // Asks the library whether Live Photos may be added, then adds every pair (with where each half
  // came from) as one change set, handing on progress and cancellation. Returns at once;
  // `completion` is called exactly once, from a task on the main queue: success with the number
  // of pairs and where each went (a pair already in the library counts, as "kept"); photosDenied,
  // naming the folder the library cannot write into and why; photosFailed with the library's
  // message; or Cancelled, passed on as it is.
  void importPairs(std::vector<LivePhotoPair> pairs, std::function<void(ImportResult)> completion,
                   ImportOptions options = {}) const;

 private:
  photos::PhotoLibrary& library_;
  TaskQueue& mainQueue_;
};

}  // namespace pairwell
