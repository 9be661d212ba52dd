#pragma once

#include <sys/types.h>

#include <string_view>

#include "base/unique_fd.h"

namespace pairwell {

// Opens `path` as open(2) does with `flags` (and `mode` when a file is created), also when the
// path is longer than the system's limit for one call (PATH_MAX, 4,096 bytes): it is then walked
// in pieces below that limit, each opened relative to the folder reached before it. Links are
// followed exactly as open(2) follows them. A relative path is taken against the working folder.
// On failure the result is invalid and errno tells why.
UniqueFd openAtAnyDepth(std::string_view path, int flags, mode_t mode = 0);

// The folder holding the last component of `path`, opened with O_PATH at any depth as above, and
// that last component, for the *at(2) calls that take a folder and a name. On failure the folder
// is invalid and errno tells why. `path` must name something below a folder ("/" has no parent).
struct ParentAndName {
  UniqueFd parent;
  std::string_view name;
};
ParentAndName openParentAtAnyDepth(std::string_view path);

}  // namespace pairwell
