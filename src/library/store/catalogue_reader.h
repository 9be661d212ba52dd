#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/file_location.h"
#include "library/library_order.h"
#include "library/store/catalogue.h"

namespace pairwell::photos {

// A read-only view of a library's catalogue, beside the writers of this and other processes: it
// never writes, never creates the catalogue, never waits for a writer and never mends anything
// (openLibrary does that). One thread at a time may use it.
class CatalogueReader {
 public:
  // The reader of the catalogue of `library`, checked as the writers check it. Null when the
  // library has no catalogue it can read before a writer has mended it: none yet, an earlier
  // version, a damaged one, another program's. Throws Error as the writers do for a catalogue of
  // a later version and for failures of the disk; a full disk is read as the writers read it
  // (see Catalogue::openOnAnyDisk).
  static std::unique_ptr<CatalogueReader> open(const FileLocation& library);

  // Every complete Live Photo (neither being added by a change set nor being moved to the
  // Trash), in grid order.
  std::vector<LibraryItem> livePhotos();
  // The first of them in grid order, at most `count`, from the catalogue's index of when they
  // were taken, without reading the others.
  std::vector<LibraryItem> newestLivePhotos(std::size_t count);

  // A number that changes whenever another connection, in this process or another, has
  // committed a change to the catalogue since the last call.
  std::int64_t dataVersion();

 private:
  explicit CatalogueReader(std::unique_ptr<Catalogue> catalogue)
      : catalogue_(std::move(catalogue)) {}
  // Runs `query` (which yields id, folder, photo_name, video_name, taken_clock) in one read
  // transaction, without the Live Photos being moved to the Trash, and puts the rows in grid
  // order. `limit` (0: none) binds the query's one parameter.
  std::vector<LibraryItem> read(std::string query, std::size_t limit);

  std::unique_ptr<Catalogue> catalogue_;
};

}  // namespace pairwell::photos
