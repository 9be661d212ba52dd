#pragma once

#include "base/cancellation.h"
#include "base/thread_pool.h"
#include "base/worker_tasks.h"
#include "library/photo_library.h"
#include "library/store/change_set.h"

namespace pairwell::photos {

// The photo library on disk: a folder of day folders ("2019-07-04"), each Live Photo in the folder
// of the day it was taken, stored as its photo and its movie side by side under one stem, the
// photo's, with the files' bytes and extensions unchanged, so photo managers show the pair as one
// Live Photo; and a catalogue of them in a hidden folder (see applyChangeSet and openLibrary).
//
// Live Photos may be added when the library folder exists or can be made, and is writable (each
// change set checks the day folders it writes into).
// Answers come on workers of the pool. Change sets are all or nothing, even when cut off by a
// crash; they never replace a file, and sets running at the same time, in this process or
// another, never write one Live Photo twice.
class DiskPhotoLibrary : public PhotoLibrary {
 public:
  // The user's library (userLibraryFolder), served on `workers`, which must outlive it.
  explicit DiskPhotoLibrary(ThreadPool& workers);
  // The library in `folder`. Each change set opens it first, which finishes or rolls back change
  // sets that writers which died left behind and brings the catalogue up to date with the files
  // (see openLibrary).
  // `beforePlacement` is called before each file of a change set moves into view (see
  // BeforePlacement); tests use it to break or hold a set. `moments` says whether change sets read
  // when each Live Photo was taken (benchmarks weigh what that costs).
  DiskPhotoLibrary(FileLocation folder, ThreadPool& workers, BeforePlacement beforePlacement = {},
                   MomentReading moments = MomentReading::read);
  // Asks change sets in flight to stop (one already recorded finishes), then waits for every
  // request in flight, including the answers it leads to; so it must not run inside one of them.
  ~DiskPhotoLibrary() override;

  DiskPhotoLibrary(const DiskPhotoLibrary&) = delete;
  DiskPhotoLibrary& operator=(const DiskPhotoLibrary&) = delete;

  const FileLocation& folder() const { return folder_; }

  // Denies access naming the library folder (or, while it is missing, the nearest folder above
  // it, where it would be made) when it cannot be written into, and why.
  void requestAddAccess(std::function<void(std::optional<AccessDenial>)> handler) override;
  // Failures reach `completion` as an Error (an sqlite::Error from the catalogue) whose what()
  // says what went wrong, or as Cancelled.
  void addLivePhotos(std::vector<LivePhotoPair> livePhotos, ChangeOptions options,
                     std::function<void(ChangeOutcome)> completion) override;

 private:
  FileLocation folder_;
  BeforePlacement beforePlacement_;
  MomentReading moments_;
  ThreadPool& workers_;
  Cancellation closing_;
  // Last, so it waits for the requests in flight before anything else goes.
  WorkerTasks tasks_;
};

}  // namespace pairwell::photos
