#pragma once

#include <cstdint>
#include <functional>

namespace pairwell {

// The steps of a run that can take long enough for the user to want to see them move.
enum class ProgressStep {
  unpacking,  // archives being unpacked; counted in bytes written of the entries' declared sizes
  reading,    // media files being read for their content identifiers; counted in files
  writing,    // files being written into the photo library; counted in bytes
  waiting,    // waiting for another import that writes the same Live Photos; done and total are 0
};

// How far one step has come: `done` of `total` units.
struct Progress {
  ProgressStep step = ProgressStep::unpacking;
  std::uint64_t done = 0;
  std::uint64_t total = 0;

  bool operator==(const Progress&) const = default;
};

// Called by the worker doing the step, on its own thread, whenever the step has moved on by a
// noticeable amount (never more than a few hundred times a second). It must return quickly; a
// window hops to its main thread before showing anything.
using ProgressHandler = std::function<void(const Progress&)>;

}  // namespace pairwell
