#pragma once

#include <functional>
#include <vector>

#include "library/import_result.h"
#include "platform/photo_library/photo_library.h"
#include "platform/queues/task_queue.h"
#include "scan/live_photo_pair.h"

namespace pairwell {

// Writes Live Photo pairs into the photo library, one change set per call.
class PhotosImporter {
 public:
  // `photos` and `mainQueue` must outlive every call in flight.
  PhotosImporter(photos::PhotoLibraryPlatform& photos, queues::TaskQueue& mainQueue);

  // Asks for add-only access, then writes every pair as one asset (photo, then paired video).
  // Returns at once; `completion` is called exactly once, from a task on the main queue.
  void importPairs(std::vector<LivePhotoPair> pairs,
                   std::function<void(ImportResult)> completion) const;

 private:
  photos::PhotoLibraryPlatform& photos_;
  queues::TaskQueue& mainQueue_;
};

}  // namespace pairwell
