#pragma once

#include <string>

namespace pairwell::exporting {

// A half of a Live Photo that the caller opened once. It is read through `fd` alone, with pread,
// so the descriptor's offset stays where it was and the file is never opened again by its path;
// `displayName` is the name the user knows it by, which failure texts show.
struct OpenedFile {
  int fd = -1;
  std::string displayName;
};

}  // namespace pairwell::exporting
