#pragma once

#include <sys/types.h>

#include <string>

#include "scan/file_location.h"

namespace pairwell::photos {

// Which file an entry names: equal identities are the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FileIdentity&) const = default;
};

// Copies the regular file `source` to a new file `name` in the open folder `folder`, byte for
// byte, keeps its modification time, and starts writing the copy to disk without waiting for it
// (the caller flushes the folder's file system once all copies are made). The source is only
// read. Uses the kernel's in-place copy where the file systems allow it. Throws
// std::system_error with a readable message; a partly written copy is left for the caller to
// remove with the folder.
FileIdentity copyFileInto(const FileLocation& source, int folder, const std::string& name);

}  // namespace pairwell::photos
