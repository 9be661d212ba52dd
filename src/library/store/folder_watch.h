#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "base/unique_fd.h"

namespace pairwell::photos {

// Watches the entries of a few folders for a while, to tell whether anybody else changed them
// meanwhile: a change set that knows what it moved in (or made) may then say that it knows those
// folders as they are now.
class FolderWatch {
 public:
  FolderWatch();

  // Starts watching the open folder `folder`; a key for it, or -1 when it cannot be watched.
  int add(int folder);

  // The keys of the folders in which, since their watch started, anything happened but entries
  // arriving (moved in or made) under the names `arrivals` gives for their key: another entry
  // added, or one removed or renamed. Every key when the watch could not keep up.
  std::set<int> changedBeyond(const std::map<int, std::unordered_set<std::string>>& arrivals);

 private:
  UniqueFd watch_;
  std::set<int> keys_;
};

}  // namespace pairwell::photos
