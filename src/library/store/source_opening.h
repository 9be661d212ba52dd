#pragma once

#include <sys/stat.h>

#include <string>

#include "base/file_location.h"
#include "base/unique_fd.h"

namespace pairwell::photos {

// A source file opened for reading.
struct OpenSource {
  FileLocation location;
  UniqueFd fd;
  struct stat status {};
};

// Opens the regular file `source` for reading, at any depth, following links as open(2) does.
// A FIFO, device or folder is refused at once instead of being waited on. Throws Error with a
// readable message naming the file.
OpenSource openSource(const FileLocation& source);

// Opens the source files of a change set, each once. A file that a scan found by walking a
// folder (`listedBelow`: the folder it walked) was a real file, in real folders, when it was
// listed; so below that folder nothing is followed that is a link now: a file or folder swapped
// for a link since fails, naming the file, instead of bringing in whatever the link leads to.
// Files of one folder are opened relative to that folder's descriptor, which is kept while the
// next file lies in the same folder.
class SourceOpener {
 public:
  // Opens `source`. With an empty `listedBelow` (a file the user named itself, which may be a
  // link) as openSource does; otherwise `listedBelow` is opened as it is named, and the rest of
  // the path without following any link. Throws Error naming the file.
  OpenSource open(const std::string& source, const std::string& listedBelow);

  // Opens `source` again, for a second look, and checks that it is the very file `first` was:
  // a file replaced in between fails, naming it.
  OpenSource reopen(const std::string& source, const std::string& listedBelow,
                    const struct stat& first);

 private:
  // The folder of `folderPath` below `listedBelow`, walked component by component.
  int folderOf(const std::string& listedBelow, const std::string& folderPath,
               const std::string& source);

  std::string folderPath_;
  UniqueFd folder_;
};

}  // namespace pairwell::photos
