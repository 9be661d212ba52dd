#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/file_location.h"
#include "library/library_order.h"
#include "library/store/sqlite_database.h"

namespace pairwell::photos {

// The user's photo library folder: "Pairwell" in the Pictures folder.
FileLocation userLibraryFolder();

// A read-only view of a library's catalogue, beside the writers of this and other processes: it
// never writes, never creates the catalogue, never waits for a writer and never mends anything
// (openLibrary does that). One thread at a time may use it.
class CatalogueReader {
 public:
  // The reader of the catalogue of `library`; null when the library has no catalogue (yet).
  // Throws sqlite::Error when the catalogue cannot be opened.
  static std::unique_ptr<CatalogueReader> open(const FileLocation& library);

  // Every complete Live Photo (neither being added by a change set nor being moved to the
  // Trash), in grid order.
  std::vector<LibraryItem> livePhotos();
  // The first of them in grid order, at most `count`, from the catalogue's index of folders
  // without reading the others: those in folders named by their date, which are where the library
  // puts every Live Photo it adds. A folder of another name (made by hand) may hold some of the
  // newest days' Live Photos too: only livePhotos() has those.
  std::vector<LibraryItem> newestLivePhotos(std::size_t count);

  // A number that changes whenever another connection, in this process or another, has
  // committed a change to the catalogue since the last call.
  std::int64_t dataVersion();

 private:
  explicit CatalogueReader(sqlite3* connection) : connection_(connection) {}
  // Runs `query` (which yields id, folder, photo_name, video_name, added_at) in one read
  // transaction, without the Live Photos being moved to the Trash, and puts the rows in grid
  // order. `limit` (0: none) binds the query's one parameter.
  std::vector<LibraryItem> read(std::string query, std::size_t limit);

  std::unique_ptr<sqlite3, sqlite::ConnectionCloser> connection_;
};

}  // namespace pairwell::photos
