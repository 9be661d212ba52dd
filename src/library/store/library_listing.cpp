/*
 * Reads a library the way front ends need it, without ever creating one. mendLibrary and
 * bringMomentsForward first check the folder with stat and call openLibrary only when it exists.
 * bringMomentsForward also reads missing moments through the opened catalogue, and listLibrary
 * runs it before reading Live Photos through a CatalogueReader. dayFoldersOf only lists folder
 * names, without touching the catalogue.
 */
#include "library/store/library_listing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/error.h"
#include "base/unique_fd.h"
#include "library/store/catalogue_reader.h"
#include "library/store/library_opening.h"
#include "library/store/library_reconciliation.h"

namespace pairwell::photos {

std::vector<std::string> dayFoldersOf(const FileLocation& library) {
  std::vector<std::string> names;
  // The library folder may be a link, as openLibrary allows.
  UniqueFd folder(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) {
    for (auto& [name, inode] : dayFoldersIn(folder.get())) {
      names.push_back(name);
    }
  }
  return names;
}

void mendLibrary(const FileLocation& library, const StopCheck& stop) {
  struct stat status {};
  // stat follows links, so a library reached through one counts as present; only ENOENT means "no
  // library", and any other failure throws.
  if (::stat(library.c_str(), &status) == 0) {
    openLibrary(library, stop);
  } else if (errno != ENOENT) {
    throwSystemError(errno, "无法打开照片库" + inQuotes(library.native()));
  }
}

void bringMomentsForward(const FileLocation& library, ThreadPool* workers, const StopCheck& stop,
                         const MomentsRead& progress) {
  struct stat status {};
  // On failure, mendLibrary stats again and decides: a missing library returns quietly, any other
  // error throws.
  if (::stat(library.c_str(), &status) != 0) {
    mendLibrary(library, stop);
    return;
  }
  OpenLibrary opened = openLibrary(library, stop);
  readMissingMoments(*opened.catalogue, opened.folder.get(), workers, stop, progress);
}

std::vector<LibraryItem> listLibrary(const FileLocation& library, const StopCheck& stop,
                                     ThreadPool* workers) {
  bringMomentsForward(library, workers, stop);
  std::unique_ptr<CatalogueReader> reader = CatalogueReader::open(library);
  // When open yields no reader, the list is empty.
  return reader ? reader->livePhotos() : std::vector<LibraryItem>();
}

}  // namespace pairwell::photos
