#pragma once

#include <functional>
#include <string>

#include "base/stop_check.h"
#include "base/unique_fd.h"

// How writers tell each other that they are alive: the writer of a change set keeps its staging
// folder locked (flock, exclusive) from the moment it makes it until its set is settled, and the
// lock goes with the writer, however it ends. Others only look at the lock (shared, never
// waiting), or wait for it to go.
namespace pairwell::photos {

// Opens the staging folder `name` of the open folder `hidden` and locks it as its writer; an
// invalid descriptor, with errno, when that fails or someone else holds it.
UniqueFd lockAsWriter(int hidden, const std::string& name);

// Whether the writer of the staging folder `name` in the open folder `hidden` still works: the
// folder is there and locked. A folder that is gone has no writer.
bool isWriterAlive(int hidden, const std::string& name);

// Returns once the writer of the staging folder `name` in the open folder `hidden` is gone: it
// settled its set and removed the folder, or it died. Calls `waiting` once, when it has to wait.
// Wakes when the folder is closed or removed, and checks `stop` a few times a second, throwing
// Cancelled once it says to stop.
void waitForWriter(int hidden, const std::string& name, const StopCheck& stop,
                   const std::function<void()>& waiting = {});

}  // namespace pairwell::photos
