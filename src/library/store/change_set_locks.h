#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/stop_check.h"
#include "base/unique_fd.h"
#include "library/store/catalogue.h"

// How writers tell each other that they are alive: the writer of a change set keeps its staging
// folder locked (flock, exclusive) from the moment it makes it until its set is settled, and the
// lock goes with the writer, however it ends. Others only look at the lock (shared, never
// waiting), or wait for it to go.
namespace pairwell::photos {

// Opens the staging folder `name` of the open folder `staging` and locks it as its writer; an
// invalid descriptor, with errno, when that fails or someone else holds it.
UniqueFd lockAsWriter(int staging, const std::string& name);

// Whether the writer of the staging folder `name` in the open folder `staging` still works: the
// folder is there and locked. A folder that is gone has no writer.
bool isWriterAlive(int staging, const std::string& name);

// Returns once the writer of the staging folder `name` in the open folder `staging` is gone: it
// settled its set and removed the folder, or it died. Calls `waiting` once, when it has to wait.
// Wakes when the folder is closed or removed, and checks `stop` a few times a second, throwing
// Cancelled once it says to stop.
void waitForWriter(int staging, const std::string& name, const StopCheck& stop,
                   const std::function<void()>& waiting = {});

// The other live change sets one set must let go first, noted as it finds them: every set
// placing content it wants (the placing set has named it already), and every older set that
// staged such content (the oldest set names it; a younger one waits for it, so no two sets ever
// wait for each other).
class OtherWriters {
 public:
  // For a set whose staging folders are in the open folder `staging`.
  explicit OtherWriters(int staging) : staging_(staging) {}

  // Notes those among `holders` to wait for, for the set `ownSet` (nothing while it has not
  // staged anything); whether there were any.
  bool note(const std::vector<ContentHolder>& holders, std::optional<std::int64_t> ownSet);
  bool any() const { return !waitFor_.empty(); }
  // Returns once every set noted is gone (done, or dead), checking `stop`; `waiting` hears that
  // it waits. Forgets them.
  void waitForAll(const StopCheck& stop, const std::function<void()>& waiting);

 private:
  bool isAlive(std::int64_t changeSet, const std::string& staging);

  int staging_;
  std::map<std::int64_t, std::string> waitFor_;  // other sets, to their staging folders
  std::map<std::int64_t, bool> alive_;
};

}  // namespace pairwell::photos
