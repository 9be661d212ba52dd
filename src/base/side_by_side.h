#pragma once

#include <cstddef>
#include <functional>

namespace pairwell {

class ThreadPool;

// Runs `work(0)` to `work(count - 1)` in `lanes` lanes side by side, each lane taking every
// `lanes`-th index in order: lane 0 on the calling thread, the others as jobs of `workers`, which
// the calling thread runs itself when no worker has taken them (so a busy pool never holds it up);
// all of them on the calling thread, one after the other, when `workers` is null. Returns when
// every lane has ended. A lane ends at the first `work` that returns false or throws; the others
// go on. Rethrows the first exception a lane threw, once all have ended.
void runSideBySide(ThreadPool* workers, std::size_t lanes, std::size_t count,
                   const std::function<bool(std::size_t index)>& work);

}  // namespace pairwell
