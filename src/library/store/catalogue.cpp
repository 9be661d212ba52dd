#include "library/store/catalogue.h"

#include "library/store/stem_names.h"

namespace pairwell::photos {
namespace {

constexpr std::string_view kColumns =
    "id, folder, stem, photo_name, video_name, photo_size, video_size, content_identifier, "
    "digest, added_at, change_set, staged_photo, staged_video, photo_inode, video_inode";

CataloguedLivePhoto livePhotoFrom(const sqlite::Statement& row) {
  CataloguedLivePhoto livePhoto;
  livePhoto.id = row.int64(0);
  livePhoto.folder = row.blob(1);
  livePhoto.stem = row.blob(2);
  livePhoto.photoName = row.blob(3);
  livePhoto.videoName = row.blob(4);
  livePhoto.photoSize = row.int64(5);
  livePhoto.videoSize = row.int64(6);
  livePhoto.contentIdentifier = row.text(7);
  livePhoto.digest = row.blob(8);
  livePhoto.addedAt = row.int64(9);
  if (!row.isNull(10)) {
    livePhoto.changeSet = row.int64(10);
  }
  livePhoto.stagedPhoto = row.blob(11);
  livePhoto.stagedVideo = row.blob(12);
  livePhoto.photoInode = row.int64(13);
  livePhoto.videoInode = row.int64(14);
  return livePhoto;
}

std::vector<CataloguedLivePhoto> allRows(sqlite::Statement& query) {
  std::vector<CataloguedLivePhoto> rows;
  while (query.step()) {
    rows.push_back(livePhotoFrom(query));
  }
  query.reset();
  return rows;
}

std::string select(std::string_view condition) {
  return "SELECT " + std::string(kColumns) + " FROM live_photos WHERE " + std::string(condition);
}

}  // namespace

FileLocation Catalogue::folderIn(const FileLocation& library) {
  return library / ".pairwell";
}

Catalogue::Catalogue(const FileLocation& library, StopCheck stop)
    : connection_(folderIn(library) / "catalogue.sqlite", std::move(stop)) {
  // WAL lets readers go on while one writer writes; FULL flushes the log at every commit, so a
  // change set recorded before its first rename is still recorded after a power loss.
  sqlite::Statement journal = connection_.prepare("PRAGMA journal_mode = WAL");
  while (journal.step()) {
  }
  connection_.execute("PRAGMA synchronous = FULL");
  sqlite::Transaction schema(connection_);
  connection_.execute(
      "CREATE TABLE IF NOT EXISTS change_sets ("
      " id INTEGER PRIMARY KEY,"
      " staging BLOB NOT NULL,"
      " state INTEGER NOT NULL)");
  connection_.execute(
      "CREATE TABLE IF NOT EXISTS live_photos ("
      " id INTEGER PRIMARY KEY,"
      " folder BLOB NOT NULL,"
      " stem BLOB NOT NULL,"
      " stem_key BLOB NOT NULL,"
      " photo_name BLOB NOT NULL,"
      " video_name BLOB NOT NULL,"
      " photo_size INTEGER NOT NULL,"
      " video_size INTEGER NOT NULL,"
      " content_identifier TEXT,"
      " digest BLOB NOT NULL,"
      " added_at INTEGER NOT NULL,"
      " change_set INTEGER REFERENCES change_sets(id),"
      " staged_photo BLOB,"
      " staged_video BLOB,"
      " photo_inode INTEGER NOT NULL DEFAULT 0,"
      " video_inode INTEGER NOT NULL DEFAULT 0,"
      " UNIQUE (folder, stem_key))");
  connection_.execute(
      "CREATE INDEX IF NOT EXISTS live_photos_by_content"
      " ON live_photos (photo_size, video_size, digest)");
  connection_.execute(
      "CREATE INDEX IF NOT EXISTS live_photos_by_change_set ON live_photos (change_set)"
      " WHERE change_set IS NOT NULL");
  schema.commit();
}

void Catalogue::checkIntegrity() {
  sqlite::Statement check = connection_.prepare("PRAGMA quick_check");
  while (check.step()) {
    if (check.text(0).value_or("") != "ok") {
      throw sqlite::Error(SQLITE_CORRUPT, check.text(0).value_or("damaged"));
    }
  }
}

bool Catalogue::isBuilt() {
  sqlite::Statement version = connection_.prepare("PRAGMA user_version");
  return version.step() && version.int64(0) >= 1;
}

void Catalogue::markBuilt() {
  connection_.execute("PRAGMA user_version = 1");
}

std::int64_t Catalogue::addChangeSet(const std::string& staging) {
  sqlite::Statement insert =
      connection_.prepare("INSERT INTO change_sets (staging, state) VALUES (?, ?)");
  insert.bindBlob(1, staging).bind(2, static_cast<std::int64_t>(ChangeSetState::staging)).run();
  sqlite::Statement id = connection_.prepare("SELECT last_insert_rowid()");
  id.step();
  return id.int64(0);
}

void Catalogue::setState(std::int64_t changeSet, ChangeSetState state) {
  connection_.prepare("UPDATE change_sets SET state = ? WHERE id = ?")
      .bind(1, static_cast<std::int64_t>(state))
      .bind(2, changeSet)
      .run();
}

std::vector<CataloguedChangeSet> Catalogue::changeSets() {
  sqlite::Statement query = connection_.prepare("SELECT id, staging, state FROM change_sets");
  std::vector<CataloguedChangeSet> sets;
  while (query.step()) {
    sets.push_back({query.int64(0), query.blob(1), static_cast<ChangeSetState>(query.int64(2))});
  }
  return sets;
}

std::vector<CataloguedLivePhoto> Catalogue::livePhotosOf(std::int64_t changeSet) {
  sqlite::Statement query = connection_.prepare(select("change_set = ?"));
  query.bind(1, changeSet);
  return allRows(query);
}

void Catalogue::completeChangeSet(std::int64_t changeSet) {
  connection_
      .prepare(
          "UPDATE live_photos SET change_set = NULL, staged_photo = NULL, staged_video = NULL"
          " WHERE change_set = ?")
      .bind(1, changeSet)
      .run();
  connection_.prepare("DELETE FROM change_sets WHERE id = ?").bind(1, changeSet).run();
}

void Catalogue::removeChangeSet(std::int64_t changeSet) {
  connection_.prepare("DELETE FROM live_photos WHERE change_set = ?").bind(1, changeSet).run();
  connection_.prepare("DELETE FROM change_sets WHERE id = ?").bind(1, changeSet).run();
}

sqlite::Statement& Catalogue::cached(std::optional<sqlite::Statement>& slot, std::string_view sql) {
  if (!slot) {
    slot.emplace(connection_.prepare(sql));
  }
  return *slot;
}

void Catalogue::add(const CataloguedLivePhoto& livePhoto) {
  sqlite::Statement& insert = cached(
      insert_,
      "INSERT INTO live_photos (folder, stem, stem_key, photo_name, video_name, photo_size,"
      " video_size, content_identifier, digest, added_at, change_set, staged_photo, staged_video,"
      " photo_inode, video_inode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bindBlob(1, livePhoto.folder)
      .bindBlob(2, livePhoto.stem)
      .bindBlob(3, stemKey(livePhoto.stem))
      .bindBlob(4, livePhoto.photoName)
      .bindBlob(5, livePhoto.videoName)
      .bind(6, livePhoto.photoSize)
      .bind(7, livePhoto.videoSize)
      .bindText(8, livePhoto.contentIdentifier)
      .bindBlob(9, livePhoto.digest)
      .bind(10, livePhoto.addedAt)
      .bind(14, livePhoto.photoInode)
      .bind(15, livePhoto.videoInode);
  if (livePhoto.changeSet) {
    insert.bind(11, *livePhoto.changeSet)
        .bindBlob(12, livePhoto.stagedPhoto)
        .bindBlob(13, livePhoto.stagedVideo);
  }
  insert.run();
}

void Catalogue::remove(std::int64_t id) {
  connection_.prepare("DELETE FROM live_photos WHERE id = ?").bind(1, id).run();
}

bool Catalogue::hasSizes(std::int64_t photoSize, std::int64_t videoSize) {
  sqlite::Statement& query = cached(
      hasSizes_,
      "SELECT 1 FROM live_photos WHERE photo_size = ? AND video_size = ? AND change_set IS NULL"
      " LIMIT 1");
  query.bind(1, photoSize).bind(2, videoSize);
  bool found = query.step();
  query.reset();
  return found;
}

std::vector<CataloguedLivePhoto> Catalogue::withContent(std::int64_t photoSize,
                                                        std::int64_t videoSize,
                                                        const std::string& digest) {
  sqlite::Statement& query =
      cached(withContent_,
             select("photo_size = ? AND video_size = ? AND digest = ? AND change_set IS NULL"));
  query.bind(1, photoSize).bind(2, videoSize).bindBlob(3, digest);
  return allRows(query);
}

std::vector<std::string> Catalogue::stemKeysIn(const std::string& folder) {
  sqlite::Statement query =
      connection_.prepare("SELECT stem_key FROM live_photos WHERE folder = ?");
  query.bindBlob(1, folder);
  std::vector<std::string> stems;
  while (query.step()) {
    stems.push_back(query.blob(0));
  }
  return stems;
}

void Catalogue::forEachComplete(const std::function<void(const CataloguedLivePhoto&)>& visit) {
  sqlite::Statement query = connection_.prepare(select("change_set IS NULL"));
  while (query.step()) {
    visit(livePhotoFrom(query));
  }
}

}  // namespace pairwell::photos
