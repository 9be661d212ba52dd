#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/unique_fd.h"

namespace pairwell {

// The user's temporary folder: $TMPDIR when it is set and not empty, else /var/tmp, where Linux
// keeps larger temporary files (a RAM-backed /tmp would fill up with one large archive).
FileLocation temporaryDirectory();

// Makes `folder` and the folders above it that are missing, each only for this user (0700), as a
// folder of a program's own state or cache is; whether it is a folder now.
bool makePrivateFolders(const FileLocation& folder);

// The folder that holds this user's unpacked archives, inside `base`: "korvald-pairwell-<uid>"
// when `base` is open to every user (like /tmp and /var/tmp), else "korvald-pairwell". It is made
// with mode 0700 when missing, and made 0700 when it is ours but open to others. A root that is a
// symbolic link, not a folder or another user's is refused with an Error naming it.
class ExtractionRoot {
 public:
  explicit ExtractionRoot(const FileLocation& base);

  const FileLocation& path() const { return path_; }
  int descriptor() const { return folder_.get(); }

 private:
  FileLocation path_;
  UniqueFd folder_;
};

// A folder of this run's, locked with flock(2) for as long as it is held, so that other runs
// leave it alone. Shared between the copies of whatever holds it.
class LockedFolder {
 public:
  LockedFolder(FileLocation path, UniqueFd folder)
      : path_(std::move(path)), folder_(folder.release()) {}
  ~LockedFolder() { release(); }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;

  const FileLocation& path() const { return path_; }
  // The open folder, for the *at(2) calls; -1 once released.
  int descriptor() const { return folder_.load(); }
  // Lifts the lock. Safe to call more than once and from any thread.
  void release() noexcept;

 private:
  FileLocation path_;
  std::atomic<int> folder_;
};

// A new, empty, locked folder of mode 0700 in `root`, named by a fresh random UUID in upper case.
// Throws an Error naming it when it cannot be made.
std::shared_ptr<LockedFolder> newLockedFolder(const ExtractionRoot& root);

// Removes the folders in `root` that no living run holds locked: they were left by runs that
// died. Stops early, leaving the rest to a later run, once `cancellation` is requested.
void removeAbandonedFolders(const ExtractionRoot& root, const Cancellation* cancellation);

}  // namespace pairwell
