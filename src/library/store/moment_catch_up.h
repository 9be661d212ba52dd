#pragma once

#include <cstdint>
#include <functional>

#include "base/stop_check.h"
#include "base/thread_pool.h"
#include "library/store/catalogue.h"

namespace pairwell::photos {

// How far reading the missing moments has come: Live Photos read, of those that were missing when
// it began.
using MomentsRead = std::function<void(std::int64_t done, std::int64_t total)>;

// Reads when each Live Photo was taken that the catalogue of the open library folder `library`
// does not know yet (rows of an earlier version), the newest rows first, a batch at a time: each
// batch's halves are opened in their day folders without following links and read through their
// headers (media::captureMomentOf) on `workers` beside the calling thread (on it alone when null),
// then recorded in one short write transaction, so other writers wait little and readers see the
// Live Photos move to their days batch by batch. No file is moved or renamed. A Live Photo whose
// files cannot be read keeps the moment it was added. `progress` hears after each batch. Stops
// between batches once `stop` says to (Cancelled); what it recorded stays, and the next call goes
// on from there. Does nothing to a catalogue that can only be read.
void readMissingMoments(Catalogue& catalogue, int library, ThreadPool* workers,
                        const StopCheck& stop, const MomentsRead& progress = {});

}  // namespace pairwell::photos
