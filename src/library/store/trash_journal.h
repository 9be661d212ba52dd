#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/store/sqlite_database.h"

namespace pairwell::photos {

// A move of one Live Photo to the Trash, recorded in the catalogue before any of its files moves,
// so that a move cut off by a crash is finished or undone as a whole the next time the library is
// opened.
struct TrashMove {
  std::int64_t id = 0;
  std::int64_t livePhoto = 0;  // its catalogue row, which goes once both halves are in the Trash
  std::string trash;           // the Trash folder (absolute), holding files/ and info/
  std::string photoTrashed;    // the halves' names in the Trash, under one stem
  std::string videoTrashed;
};

// Where the halves of a complete Live Photo of the catalogue are.
struct LivePhotoFiles {
  std::string folder;  // the day folder, relative to the library
  std::string photoName;
  std::string videoName;
};

// The table of Trash moves in progress, in the catalogue.
class TrashJournal {
 public:
  static constexpr std::string_view kTable = "trash_moves";
  // The file in the library's work folder that a mover holds locked while it moves, so openings
  // can tell its moves from dead ones.
  static constexpr const char* kLockName = "trash.lock";

  // The table is part of the catalogue's schema (see Catalogue).
  explicit TrashJournal(sqlite::Connection& connection);

  // Whether the catalogue has the table: an older catalogue, read as it lies, has none.
  static bool existsIn(sqlite::Connection& connection);

  // Records `move` (its id is ignored); returns its id.
  std::int64_t record(const TrashMove& move);
  // Records that the move `id` now takes these names in the Trash.
  void rename(std::int64_t id, const std::string& photoTrashed, const std::string& videoTrashed);
  std::vector<TrashMove> moves();
  void remove(std::int64_t id);
  // The move `move` is done: its Live Photo's catalogue row goes with it.
  void finish(const TrashMove& move);

  // Where the complete Live Photo `livePhoto` is; nothing when the catalogue has no such row.
  std::optional<LivePhotoFiles> filesOf(std::int64_t livePhoto);

 private:
  sqlite::Connection& connection_;
};

}  // namespace pairwell::photos
