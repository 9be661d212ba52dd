#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/stop_check.h"
#include "base/thread_pool.h"
#include "library/photo_library.h"
#include "library/store/live_photo_placement.h"

namespace pairwell::photos {

// The requests of one change block, written into an on-disk library folder all together or not
// at all. Each request is one Live Photo: one photo and one paired video.
class DiskChangeSet : public ChangeSet {
 public:
  DiskChangeSet();
  ~DiskChangeSet() override;

  AssetCreationRequest& creationRequestForAsset() override;

  // Writes every requested Live Photo into `library`/`dayFolder`:
  // 1. A Live Photo whose photo and movie are byte for byte those of one already in the library
  //    (found by sizes and digest in the catalogue, confirmed by comparing bytes), or of an
  //    earlier request of this set, is not written again; its placeholder names the files that
  //    hold it ("kept").
  // 2. The others are copied (a PrivateCopy source on the library's file system is hard-linked
  //    instead) into a staging folder inside the library, which is then flushed.
  // 3. Their names are reserved and the placements recorded durably in the catalogue: each
  //    Live Photo takes the photo's stem, or "stem (2)", "stem (3)" ... when a Live Photo or file
  //    of the day folder has that stem in any letter case, shortened to fit 255 bytes; both
  //    halves keep their extensions.
  // 4. The files are moved into the day folder without replacing anything, the movie first.
  // Until step 3 is done, `stop` (and options.cancellation) roll the set back and throw
  // Cancelled; after it the set finishes. Other failures roll it back and throw
  // std::system_error (or sqlite::Error) with a readable message. A set cut off by a crash is
  // finished or rolled back by the next opening of the library. Sources are only read (or
  // linked, never changed but for the mode of a linked private copy).
  // The disk's cache is emptied on `workers` while copying (see CopySession).
  void apply(const FileLocation& library, const std::string& dayFolder,
             const ChangeOptions& options, const StopCheck& stop,
             const BeforePlacement& beforePlacement, ThreadPool* workers = nullptr) const;

 private:
  class Request;

  std::vector<std::unique_ptr<Request>> requests_;
};

// The name of the folder that holds the assets imported now: the local date as YYYY-MM-DD.
std::string importDayFolderName();

// Whether `folder` is a folder this process may add files to. A folder without any write
// permission bit, or on a read-only file system, counts as read-only even for a user whom the
// system would let write anyway (the administrator).
bool isWritableFolder(const FileLocation& folder);

}  // namespace pairwell::photos
