/*
 * Keeps the trash_moves table of the catalogue through the shared connection, preparing a new
 * statement for each call. record inserts a move and reads back its rowid. rename, moves and
 * remove update, list and drop those rows. finish and filesOf reach into live_photos, touching
 * only rows whose change_set is NULL.
 */
#include "library/store/trash_journal.h"

namespace pairwell::photos {

TrashJournal::TrashJournal(sqlite::Connection& connection) : connection_(connection) {}

bool TrashJournal::existsIn(sqlite::Connection& connection) {
  sqlite::Statement query =
      connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  query.bindText(1, std::string(kTable));
  // A row comes back only when a table of that name exists, so step alone gives the answer.
  return query.step();
}

std::int64_t TrashJournal::record(const TrashMove& move) {
  connection_
      .prepare(
          "INSERT INTO trash_moves (live_photo, trash, photo_trashed, video_trashed)"
          " VALUES (?, ?, ?, ?)")
      .bind(1, move.livePhoto)
      .bindBlob(2, move.trash)
      .bindBlob(3, move.photoTrashed)
      .bindBlob(4, move.videoTrashed)
      .run();
  // last_insert_rowid is per connection, so it gives the row just inserted as long as nothing else
  // inserts on this connection in between.
  sqlite::Statement id = connection_.prepare("SELECT last_insert_rowid()");
  id.step();
  return id.int64(0);
}

void TrashJournal::rename(std::int64_t id, const std::string& photoTrashed,
                          const std::string& videoTrashed) {
  connection_.prepare("UPDATE trash_moves SET photo_trashed = ?, video_trashed = ? WHERE id = ?")
      .bindBlob(1, photoTrashed)
      .bindBlob(2, videoTrashed)
      .bind(3, id)
      .run();
}

std::vector<TrashMove> TrashJournal::moves() {
  sqlite::Statement query = connection_.prepare(
      "SELECT id, live_photo, trash, photo_trashed, video_trashed FROM trash_moves");
  std::vector<TrashMove> moves;
  while (query.step()) {
    moves.push_back({query.int64(0), query.int64(1), query.blob(2), query.blob(3), query.blob(4)});
  }
  return moves;
}

void TrashJournal::remove(std::int64_t id) {
  connection_.prepare("DELETE FROM trash_moves WHERE id = ?").bind(1, id).run();
}

void TrashJournal::finish(const TrashMove& move) {
  // A row still tied to a change set is left alone. The journal row is dropped either way.
  connection_.prepare("DELETE FROM live_photos WHERE id = ? AND change_set IS NULL")
      .bind(1, move.livePhoto)
      .run();
  remove(move.id);
}

std::optional<LivePhotoFiles> TrashJournal::filesOf(std::int64_t livePhoto) {
  sqlite::Statement query = connection_.prepare(
      "SELECT folder, photo_name, video_name FROM live_photos WHERE id = ? AND change_set IS NULL");
  query.bind(1, livePhoto);
  // No row also means a row that still belongs to a change set, since the query excludes those.
  if (!query.step()) {
    return std::nullopt;
  }
  return LivePhotoFiles{query.blob(0), query.blob(1), query.blob(2)};
}

}  // namespace pairwell::photos
