#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/thread_pool.h"
#include "base/unique_fd.h"
#include "library/store/catalogue.h"

// Moving the recorded Live Photos of a change set between its staging folder and their day
// folders. The catalogue rows say where each half goes; the inode numbers in them tell the
// set's own files from any others, so nothing else is ever moved or removed.
namespace pairwell::photos {

// Called before each file of a change set is moved into view, with the number of files the set
// has placed so far. It may throw to make the set fail there, or wait; tests use it to break a
// set midway or to hold two sets side by side. Empty means nothing is called.
using BeforePlacement = std::function<void(std::size_t placedFiles)>;

// The day folders of a library that a change set places into, each opened once, never through
// a symbolic link: a day folder that is a link is refused, so nothing is ever written outside
// the library through one. Files placed through these descriptors land in the folder that was
// opened, wherever it has been moved meanwhile.
class DayFolders {
 public:
  // Folders of the open library folder `library`, whose path `libraryPath` (when known) names
  // them in messages.
  // flushAll() flushes side by side on `workers` when given.
  explicit DayFolders(int library, FileLocation libraryPath = {}, ThreadPool* workers = nullptr)
      : library_(library), libraryPath_(std::move(libraryPath)), workers_(workers) {}

  enum class Make { no, yes };
  // The open folder `name`: made first when missing and `make` says so; -1 when it is missing
  // and is not to be made. Throws Error when it is a link, or cannot be made or opened. A folder
  // made is on disk once flushMade() has returned.
  int get(const std::string& name, Make make);
  // Flushes the library folder when get() made a folder since the last call.
  void flushMade();
  // Whether get() made the folder `name`.
  bool made(const std::string& name) const { return made_.contains(name); }
  // Flushes every folder opened to disk, a few at a time (the disk then takes them in fewer
  // journal commits). Throws Error.
  void flushAll();

 private:
  int library_;
  FileLocation libraryPath_;
  ThreadPool* workers_;
  std::map<std::string, UniqueFd> folders_;
  std::set<std::string> made_;
  bool unflushedMade_ = false;
};

// Throws the Error that refuses the day folder `folder`, a symbolic link.
[[noreturn]] void throwLinkedDayFolder(const FileLocation& folder);

// Whether every half of `livePhotos` is either in its place or still in the staging folder
// `staging` (an open folder, or -1 when it is gone).
bool canPlace(int library, int staging, const std::vector<CataloguedLivePhoto>& livePhotos);

// Moves every half still in `staging` into its place in the day folders (`days`, or folders of
// the open folder `library` opened for the call), making a missing day folder, the movie before
// the photo, without replacing anything, then flushes the day folders. Throws Error when a file
// cannot be placed, a name being taken by another file among them; what was placed stays for
// removePlaced.
void placeAll(int library, int staging, const std::vector<CataloguedLivePhoto>& livePhotos,
              const BeforePlacement& beforePlacement = {}, DayFolders* days = nullptr);

// Removes from the day folders every half of `livePhotos` that was placed there, and flushes
// them. Failures are ignored.
void removePlaced(int library, const std::vector<CataloguedLivePhoto>& livePhotos) noexcept;

}  // namespace pairwell::photos
