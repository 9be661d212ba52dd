#pragma once

#include <string>
#include <unordered_set>

#include "base/unique_fd.h"

namespace pairwell::photos {

// Watches the entries of one folder for a while, to tell whether anybody else changed them
// meanwhile: a change set that knows what it moved in may then say that it knows the folder as it
// is now.
class FolderWatch {
 public:
  // Starts watching the open folder `folder`.
  explicit FolderWatch(int folder);

  // Whether, since the watch started, entries only arrived in the folder under the names
  // `arrivals` (moved in): nothing else was added, removed or renamed. False also when the watch
  // could not be set up or could not keep up.
  bool sawOnly(const std::unordered_set<std::string>& arrivals);

 private:
  UniqueFd watch_;
};

}  // namespace pairwell::photos
