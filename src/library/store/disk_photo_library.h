#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "base/cancellation.h"
#include "base/thread_pool.h"
#include "library/photo_library.h"
#include "library/store/disk_change_set.h"

namespace pairwell::photos {

// The photo library on disk: a folder of day folders ("2026-12-16"), each Live Photo stored as
// its photo and its movie side by side under one stem, the photo's, with the files' bytes and
// extensions unchanged, so photo managers show the pair as one Live Photo; and a catalogue of
// them in a hidden folder (see DiskChangeSet and openLibrary).
//
// Access is granted when the library folder exists or can be made, and it and today's day
// folder, where there is one (a link there is left for the change set to refuse), are writable.
// Handlers and completions run on workers of the pool. Change sets are all or nothing, even when
// cut off by a crash; they never replace a file, and sets running at the same time, in this
// process or another, never write one Live Photo twice.
class DiskPhotoLibrary : public PhotoLibraryPlatform, public PhotoLibrary {
 public:
  // The library "Pairwell" in the user's Pictures folder, served on `workers`, which must outlive
  // it.
  explicit DiskPhotoLibrary(ThreadPool& workers);
  // The library in `folder`. Each change set opens it first, which finishes or rolls back change
  // sets that writers which died left behind and brings the catalogue up to date with the files
  // (see openLibrary).
  // `beforePlacement` is called before each file of a change set moves into view (see
  // BeforePlacement); tests use it to break or hold a set.
  DiskPhotoLibrary(FileLocation folder, ThreadPool& workers, BeforePlacement beforePlacement = {});
  // Asks change sets in flight to stop (one already recorded finishes), then waits for every
  // request in flight, including the handlers and completions it leads to; so it must not run
  // inside one of them.
  ~DiskPhotoLibrary() override;

  DiskPhotoLibrary(const DiskPhotoLibrary&) = delete;
  DiskPhotoLibrary& operator=(const DiskPhotoLibrary&) = delete;

  const FileLocation& folder() const { return folder_; }

  void requestAuthorization(AccessLevel level,
                            std::function<void(AuthorizationStatus)> handler) override;
  // The first of the library folder (or, while it is missing, the nearest folder above it, where
  // it would be made) and today's day folder that cannot be written into, and why.
  std::optional<AccessDenial> accessDenial() override;
  PhotoLibrary& sharedPhotoLibrary() override { return *this; }
  // Failures reach `completion` as an Error (an sqlite::Error from the catalogue) whose what() says
  // what went wrong, or as Cancelled.
  void performChanges(std::function<void(ChangeSet&)> changeBlock,
                      std::function<void(bool success, std::exception_ptr error)> completion,
                      ChangeOptions options = {}) override;

 private:
  // Runs `task` on a worker, counted among the requests in flight.
  void run(Task task);

  FileLocation folder_;
  BeforePlacement beforePlacement_;
  ThreadPool& workers_;
  Cancellation closing_;
  std::mutex inFlightMutex_;
  std::condition_variable becameIdle_;
  std::size_t inFlight_ = 0;
};

// Whether `folder` is a folder this process may add files to (see isWritableFolder), making it
// (and missing parents) when it does not exist yet.
bool makeWritableFolder(const FileLocation& folder);

}  // namespace pairwell::photos
