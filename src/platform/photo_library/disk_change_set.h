#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/photo_library/photo_library.h"

namespace pairwell::photos {

// Called before each file of a change set is moved into view, with the number of files the set
// has placed so far. It may throw to make the set fail there, or wait; tests use it to break a
// set midway or to hold two sets side by side. Empty means nothing is called.
using BeforePlacement = std::function<void(std::size_t placedFiles)>;

// The requests of one change block, written into an on-disk library folder all together or not
// at all. Each asset's files land in `<library>/<day>/` under one shared base name, the photo's.
class DiskChangeSet : public ChangeSet {
 public:
  DiskChangeSet();
  ~DiskChangeSet() override;

  AssetCreationRequest& creationRequestForAsset() override;

  // Copies every requested resource into a hidden staging folder inside `library`, flushes it,
  // then moves asset after asset into `library`/`dayFolder` without replacing anything, picking
  // "<base> (2)", "<base> (3)" ... for both halves when a name is taken. On any failure the files
  // already placed are removed again and the staging folder goes; then the error is thrown as a
  // std::system_error with a readable message. Sources are only read.
  void apply(const FileLocation& library, const std::string& dayFolder,
             const BeforePlacement& beforePlacement) const;

 private:
  class Request;

  std::vector<std::unique_ptr<Request>> requests_;
};

// The name of the folder that holds the assets imported now: the local date as YYYY-MM-DD.
std::string importDayFolderName();

}  // namespace pairwell::photos
