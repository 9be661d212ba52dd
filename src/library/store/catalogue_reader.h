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
  // library has no catalogue it can read before a writer has mended it: none yet, a version
  // before the previous one, a damaged one, another program's. The previous version's, which
  // knows no capture moments, is read as it is until a writer brings it forward: each Live Photo
  // on the day of its folder. Throws Error as the writers do for a catalogue of
  // a later version and for failures of the disk; a full disk is read as the writers read it
  // (see Catalogue::openOnAnyDisk).
  static std::unique_ptr<CatalogueReader> open(const FileLocation& library);

  // Every complete Live Photo (neither being added by a change set nor being moved to the
  // Trash), in grid order.
  std::vector<LibraryItem> livePhotos();
  // The first of them in grid order, at most `count`, from the catalogue's index of when they
  // were taken, without reading the others.
  std::vector<LibraryItem> newestLivePhotos(std::size_t count);

  // Whether a writer has brought the previous version's catalogue this reads forward since it
  // was opened: a reader opened now reads it as it is.
  bool outdated();

  // A number that changes whenever another connection, in this process or another, has
  // committed a change to the catalogue since the last call.
  std::int64_t dataVersion();

 private:
  explicit CatalogueReader(std::unique_ptr<Catalogue> catalogue)
      : catalogue_(std::move(catalogue)) {}
  explicit CatalogueReader(std::unique_ptr<sqlite::Connection> earlier)
      : earlier_(std::move(earlier)) {}
  // The reader of the previous version's catalogue in `file`, or null.
  static std::unique_ptr<CatalogueReader> openEarlier(const FileLocation& file);
  // What the queries select as the clock reading of when a Live Photo was taken.
  const char* takenClock() const;
  // Runs `query` (which yields id, folder, photo_name, video_name, taken_clock) in one read
  // transaction, without the Live Photos being moved to the Trash, and puts the rows in grid
  // order. `limit` (0: none) binds the query's one parameter.
  std::vector<LibraryItem> read(std::string query, std::size_t limit);

  // One of the two: the current version's catalogue, or a connection to the previous one's.
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<sqlite::Connection> earlier_;
};

}  // namespace pairwell::photos
