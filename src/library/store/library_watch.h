#pragma once

#include <map>
#include <set>
#include <vector>

#include "base/file_location.h"
#include "base/unique_fd.h"

namespace pairwell::photos {

// Follows the library's folders and files from the kernel's file events, for a window that shows
// them: what happened is read without waiting (changes) once the descriptor is readable. A folder
// whose subfolders are followed (a tree) follows each one from the moment its arrival is read,
// whether it was made, renamed, moved or copied in, so that what arrives in it after is seen too;
// a subfolder renamed, moved out or removed is no longer followed under its old name. Used on one
// thread.
class LibraryWatch {
 public:
  LibraryWatch();

  // Readable while changes wait to be read; -1 when the kernel gives no watch, and nothing is
  // followed.
  int descriptor() const { return events_.get(); }

  // Follows the folders and files `paths`, and the folders `trees` with each of their
  // subfolders but hidden ones and links, in place of what was followed before. Paths that are
  // not there are left out.
  void follow(const std::vector<FileLocation>& paths, const std::vector<FileLocation>& trees);

  // The followed paths in which something happened since the last call, each once, without
  // waiting; empty when nothing did. A folder: an entry added, removed, renamed, written or
  // changed in its attributes, or the folder itself moved or removed; a file: written, changed
  // in its attributes, moved or removed. A subfolder that arrived in a tree is among them, as
  // files may have arrived in it before it was followed. Every followed path when the kernel
  // could not keep up.
  std::vector<FileLocation> changes();

 private:
  enum class Subfolder { no, yes };
  struct Followed {
    FileLocation path;
    Subfolder subfolder = Subfolder::no;
  };

  // Starts following `path` (or goes on, under this name); whether it is followed.
  bool add(const FileLocation& path, Subfolder subfolder);
  // The subfolders of the tree `tree` that are there now.
  static std::vector<FileLocation> subfoldersOf(const FileLocation& tree);
  // Stops following the subfolder `path`, when it is followed.
  void drop(const FileLocation& path);

  UniqueFd events_;
  std::set<FileLocation> trees_;
  // By watch descriptor.
  std::map<int, Followed> followed_;
};

}  // namespace pairwell::photos
