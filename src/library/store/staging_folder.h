#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "base/unique_fd.h"
#include "library/store/library_opening.h"

namespace pairwell::photos {

// The staging folder of one change set in the library's staging place (OpenLibrary::staging: this
// computer's, on the library's file system), and the set's row in
// the catalogue, made together in one write transaction (so the opening of another writer, which
// removes staging folders nobody holds, never sees it unlocked). The folder stays locked while
// this object lives: that tells other writers the set is alive.
//
// Until the set is recorded as placing, its row is only a hint to others: a set that goes before
// that removes its folder first, which frees the disk, and then its row if the catalogue can
// still be written; a row left behind belongs to no live writer and is dropped by the next one.
class StagingFolder {
 public:
  // Throws Error naming the library when the folder cannot be made.
  explicit StagingFolder(OpenLibrary& library);
  ~StagingFolder();

  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  int fd() const { return folder_.get(); }
  const std::string& name() const { return name_; }
  std::int64_t id() const { return id_; }

  // Makes the files `names` of the folder durable, and then the folder itself, on `workers`
  // beside the calling thread when there are any. Only these files are flushed: what other
  // programs write to the same disk is not waited for. Throws Error.
  void flush(const std::vector<std::string>& names, ThreadPool* workers) const;

  // The set's rows are final: the folder is removed without touching them.
  void settle() { settled_ = true; }
  // The set may be half placed and its state could not be recorded: the folder stays for the
  // next opening of the library, which finishes or rolls the set back.
  void keepForRecovery() { settled_ = kept_ = true; }

 private:
  OpenLibrary& library_;
  std::string name_;
  UniqueFd folder_;
  std::int64_t id_ = 0;
  bool settled_ = false;
  bool kept_ = false;
};

}  // namespace pairwell::photos
