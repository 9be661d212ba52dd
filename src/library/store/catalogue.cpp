/*
 * Keeps the library's SQLite catalogue: what each Live Photo is called and holds, where its files
 * are, when it was taken, which change set is still placing it, the folder's other file names and
 * each folder's last seen state. openOnAnyDisk opens it, and a writer first drops links in place
 * of the log files; the constructor then runs prepareSchema, which creates or upgrades the tables.
 * A change set starts in addChangeSet, gathers rows through add and addStaged, and ends in
 * completeChangeSet, which keeps its rows, or removeChangeSet, which drops them. Statements used
 * often are prepared once into optional slots through cached and reset after each read, so one
 * call's bindings never meet the next.
 */
#include "library/store/catalogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>

#include "base/stem_names.h"
#include "library/library_order.h"
#include "library/store/library_location.h"
#include "media/local_clock.h"

namespace pairwell::photos {
namespace {

// The order here is the one livePhotoFrom reads by index, 0 to 19; a column moved here must move
// there too.
constexpr std::string_view kColumns =
    "id, folder, stem, photo_name, video_name, photo_size, video_size, content_identifier, "
    "digest, added_at, change_set, staged_photo, staged_video, photo_inode, video_inode, "
    "taken_clock, taken_utc, taken_nanos, taken_offset, taken_source";

// Each field comes from the index of its column in kColumns. A null change_set leaves changeSet
// empty.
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
  // A null change_set means the Live Photo is complete, not part of a change set still placing it.
  if (!row.isNull(10)) {
    livePhoto.changeSet = row.int64(10);
  }
  livePhoto.stagedPhoto = row.blob(11);
  livePhoto.stagedVideo = row.blob(12);
  livePhoto.photoInode = row.int64(13);
  livePhoto.videoInode = row.int64(14);
  if (!row.isNull(19)) {
    media::CaptureMoment taken;
    taken.clockSeconds = row.int64(15);
    // Seconds and nanoseconds are kept in two columns; the nanoseconds fit in 32 bits.
    taken.utc = {row.int64(16), static_cast<std::int32_t>(row.int64(17))};
    if (!row.isNull(18)) {
      taken.utcOffset = static_cast<std::int32_t>(row.int64(18));
    }
    taken.source = static_cast<media::CaptureSource>(row.int64(19));
    livePhoto.taken = taken;
  }
  return livePhoto;
}

// What stands in for the clock reading of a Live Photo whose moment an earlier version did not
// read: the reading of this computer's clock when it was added, on the day its folder's name
// says when the folder is named by a date (noon, when the two disagree).
std::int64_t standInClock(std::string_view folder, std::int64_t addedAt) {
  // For example, folder "2021-03-05" with an added_at whose local reading falls on another day
  // gives day 18691 since 1970, so 18691 * 86400 + 43200 = 1614945600.
  std::int64_t clock = media::localClockReading(addedAt);
  std::optional<CalendarDay> named = dayOfFolderName(folder);
  // A folder not named by a date, or one whose date is the day of the reading, keeps the reading
  // as it is.
  if (!named || calendarDayOf(clock) == *named) {
    return clock;
  }
  std::chrono::sys_days day = std::chrono::year_month_day(
      std::chrono::year(named->year), std::chrono::month(static_cast<unsigned>(named->month)),
      std::chrono::day(static_cast<unsigned>(named->day)));
  return static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400 + 12 * 3600;
}

// Reads every row, then resets the statement so it can be bound again.
std::vector<CataloguedLivePhoto> allRows(sqlite::Statement& query) {
  std::vector<CataloguedLivePhoto> rows;
  while (query.step()) {
    rows.push_back(livePhotoFrom(query));
  }
  query.reset();
  return rows;
}

// Builds a query for whole rows in kColumns order, so its results suit livePhotoFrom.
std::string select(std::string_view condition) {
  return "SELECT " + std::string(kColumns) + " FROM live_photos WHERE " + std::string(condition);
}

std::int64_t pragmaValue(sqlite::Connection& connection, std::string_view pragma) {
  sqlite::Statement query = connection.prepare("PRAGMA " + std::string(pragma));
  return query.step() ? query.int64(0) : 0;
}

// The names of the tables in the database.
std::set<std::string> tablesOf(sqlite::Connection& connection) {
  sqlite::Statement query =
      connection.prepare("SELECT name FROM sqlite_schema WHERE type = 'table'");
  std::set<std::string> tables;
  while (query.step()) {
    // A null name is taken as an empty one.
    tables.insert(query.text(0).value_or(""));
  }
  return tables;
}

// The columns of `table`.
std::set<std::string> columnsOf(sqlite::Connection& connection, std::string_view table) {
  // Column 1 of table_info is the column's name. A table that does not exist yields no rows, so
  // the set is empty.
  sqlite::Statement query = connection.prepare("PRAGMA table_info(" + std::string(table) + ")");
  std::set<std::string> columns;
  while (query.step()) {
    columns.insert(query.text(1).value_or(""));
  }
  return columns;
}

// Whether the database holds the tables of version 1, and nothing else.
bool isVersion1(sqlite::Connection& connection) {
  // Exactly these two tables: a database that already has any table of a later version,
  // staged_pairs for one, is not version 1.
  if (tablesOf(connection) != std::set<std::string>{"change_sets", "live_photos"}) {
    return false;
  }
  std::set<std::string> columns = columnsOf(connection, "live_photos");
  // live_photos must have at least these columns; more columns are allowed.
  for (const char* column :
       {"id", "folder", "stem", "stem_key", "photo_name", "video_name", "photo_size", "video_size",
        "content_identifier", "digest", "added_at", "change_set", "staged_photo", "staged_video",
        "photo_inode", "video_inode"}) {
    if (!columns.contains(column)) {
      return false;
    }
  }
  // change_sets must have exactly these three columns.
  return columnsOf(connection, "change_sets") == std::set<std::string>{"id", "staging", "state"};
}

}  // namespace

// The modification time is counted in nanoseconds: 10 s and 5 ns become 10000000005.
FolderState FolderState::of(const struct stat& status) {
  return {
      static_cast<std::int64_t>(status.st_ino),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

FileLocation Catalogue::folderIn(const FileLocation& library) {
  return workFolderOf(library);
}

FileLocation Catalogue::fileIn(const FileLocation& library) {
  return folderIn(library) / kFileName;
}

std::unique_ptr<Catalogue> Catalogue::openOnAnyDisk(const FileLocation& file, StopCheck stop,
                                                    sqlite::Access access) {
  // SQLite follows links in the names of its log and shared-memory files, and writes through
  // them; it never makes such links itself. A writer removes them (the catalogue's name itself
  // is never followed: see sqlite::Access); a reader leaves the catalogue to the next writer.
  for (const char* suffix : {"-wal", "-shm"}) {
    // SQLite names the log and the shared memory by adding these suffixes to the catalogue's own
    // name.
    std::string name = file.native() + suffix;
    struct stat status {};
    // lstat looks at the link itself, not at what it points to.
    if (::lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      // A reader may not remove anything, so a catalogue with such a link is refused as foreign.
      if (access != sqlite::Access::readWrite) {
        throw ForeignCatalogue();
      }
      ::unlink(name.c_str());
    }
  }
  try {
    return std::make_unique<Catalogue>(file, stop, access);
  } catch (const sqlite::Error&) {
    throw;
  } catch (const Error& error) {
    int reason = error.systemError();
    struct stat log {};
    // A log that holds changes not yet in the database file: a writer is working, or one died
    // before it could fold them in; the file alone would tell an old story.
    bool changesInFlight = ::stat((file.native() + "-wal").c_str(), &log) == 0 && log.st_size > 0;
    // Only a full disk or a used-up quota, with no changes waiting in the log, leads to a
    // read-only snapshot.
    if ((reason != ENOSPC && reason != EDQUOT) || changesInFlight) {
      throw;
    }
    try {
      // If the snapshot cannot be opened either, the first error is thrown, so the caller still
      // learns that the disk is full.
      return std::make_unique<Catalogue>(file, stop, sqlite::Access::readOnlySnapshot);
    } catch (...) {
      throw error;
    }
  }
}

Catalogue::Catalogue(const FileLocation& file, StopCheck stop, sqlite::Access access)
    : connection_(file, std::move(stop), access) {
  if (!readOnly()) {
    // WAL lets readers go on while one writer writes. Commits that record placements are
    // flushed (Durability::full), so a change set recorded before its first rename is still
    // recorded after a power loss. The log is cut back after use, so a big import leaves no
    // big log behind on a disk that may be nearly full.
    connection_.useWriteAheadLog();
    // 4194304 bytes is 4 MiB: the size the log is cut back to once it has been used.
    connection_.execute("PRAGMA journal_size_limit = 4194304");
  }
  prepareSchema();
}

void Catalogue::prepareSchema() {
  auto versionIsCurrent = [this] {
    return pragmaValue(connection_, "application_id") == kCatalogueApplicationId &&
           pragmaValue(connection_, "user_version") == kCatalogueVersion;
  };
  auto check = [this] {
    std::int64_t application = pragmaValue(connection_, "application_id");
    std::int64_t version = pragmaValue(connection_, "user_version");
    // A newer version written by this application is refused with its own message rather than as
    // foreign.
    if (application == kCatalogueApplicationId && version > kCatalogueVersion) {
      throw pairwell::Error("照片库索引" + inQuotes(connection_.file()) +
                            "由更新版本的 Pairwell 写入，这个版本无法使用它。请使用更新版本的 "
                            "Pairwell 导入。");
    }
    // Version 2 or later with this application's id needs no checking of its tables.
    if (application == kCatalogueApplicationId && version >= 2) {
      return;
    }
    bool empty = tablesOf(connection_).empty();
    // Apart from that, only an empty database with no application id, or a version 0 or 1 database
    // with no application id and with the tables of version 1, is accepted.
    if (application != 0 ||
        !(empty || ((version == 0 || version == 1) && isVersion1(connection_)))) {
      throw ForeignCatalogue();
    }
  };
  // The usual case takes no write lock at all. What is checked is read from one snapshot, as
  // another writer may be making the catalogue meanwhile.
  bool current = false;
  {
    // Both the check and the version are read inside one read snapshot.
    sqlite::ReadTransaction snapshot(connection_);
    check();
    current = versionIsCurrent();
  }
  if (current) {
    return;
  }
  // A plain reader cannot upgrade, so it tells the caller that an upgrade is needed.
  if (connection_.access() == sqlite::Access::readOnly) {
    throw CatalogueNeedsUpgrade();
  }
  if (readOnly()) {
    // A snapshot cannot be brought up to date; it is read only when the disk is full.
    throwSystemError(ENOSPC, "无法更新照片库索引" + inQuotes(connection_.file()));
  }
  // The write transaction makes the upgrade all or nothing. Since another writer may have finished
  // it between the snapshot and here, everything is checked again.
  sqlite::Transaction schema(connection_);
  // Another writer may have done it meanwhile.
  check();
  if (!versionIsCurrent()) {
    // An empty database gets the whole schema; version 0 or 1 runs both upgrades in turn; version
    // 2 runs only the second.
    if (tablesOf(connection_).empty()) {
      createSchema();
    } else if (pragmaValue(connection_, "user_version") <= 1) {
      upgradeFromVersion1();
      upgradeFromVersion2();
    } else {
      upgradeFromVersion2();
    }
    connection_.execute("PRAGMA application_id = " + std::to_string(kCatalogueApplicationId));
    connection_.execute("PRAGMA user_version = " + std::to_string(kCatalogueVersion));
  }
  schema.commit();
}

// Creates the tables of version 1 and then runs both upgrades, so a new catalogue ends with the
// same schema as an upgraded one.
void Catalogue::createSchema() {
  connection_.execute(
      "CREATE TABLE change_sets ("
      " id INTEGER PRIMARY KEY,"
      " staging BLOB NOT NULL,"
      " state INTEGER NOT NULL)");
  connection_.execute(
      "CREATE TABLE live_photos ("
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
      " base_key BLOB NOT NULL DEFAULT x'',"
      " suffix INTEGER NOT NULL DEFAULT 1,"
      " UNIQUE (folder, stem_key))");
  // Serves holdersOf and hasSizes, which look rows up by sizes and digest.
  connection_.execute(
      "CREATE INDEX live_photos_by_content ON live_photos (photo_size, video_size, digest)");
  // A partial index: only rows still being placed by a change set are in it.
  connection_.execute(
      "CREATE INDEX live_photos_by_change_set ON live_photos (change_set)"
      " WHERE change_set IS NOT NULL");
  upgradeFromVersion1();
  upgradeFromVersion2();
}

void Catalogue::upgradeFromVersion2() {
  // The columns are added with defaults, so rows already there stay valid.
  for (std::string_view column :
       {"taken_clock INTEGER NOT NULL DEFAULT 0", "taken_utc INTEGER",
        "taken_nanos INTEGER NOT NULL DEFAULT 0", "taken_offset INTEGER", "taken_source INTEGER"}) {
    connection_.execute("ALTER TABLE live_photos ADD COLUMN " + std::string(column));
  }
  // Until their moments are read, the rows stand on the day they were added, as before.
  sqlite::Statement rows = connection_.prepare("SELECT id, folder, added_at FROM live_photos");
  sqlite::Statement update =
      connection_.prepare("UPDATE live_photos SET taken_clock = ? WHERE id = ?");
  while (rows.step()) {
    update.bind(1, standInClock(rows.blob(1), rows.int64(2))).bind(2, rows.int64(0)).run();
  }
  // Serves ordering by capture time.
  connection_.execute("CREATE INDEX live_photos_by_taken ON live_photos (taken_clock)");
  // A partial index over rows whose moment has not been read.
  connection_.execute(
      "CREATE INDEX live_photos_without_moments ON live_photos (id) WHERE taken_source IS NULL");
}

void Catalogue::upgradeFromVersion1() {
  std::set<std::string> columns = columnsOf(connection_, "live_photos");
  // A catalogue built by createSchema already has these columns, so they are added and filled only
  // for a real version 1.
  if (!columns.contains("base_key")) {
    connection_.execute("ALTER TABLE live_photos ADD COLUMN base_key BLOB NOT NULL DEFAULT x''");
    connection_.execute("ALTER TABLE live_photos ADD COLUMN suffix INTEGER NOT NULL DEFAULT 1");
    sqlite::Statement rows = connection_.prepare("SELECT id, stem_key FROM live_photos");
    sqlite::Statement update =
        connection_.prepare("UPDATE live_photos SET base_key = ?, suffix = ? WHERE id = ?");
    while (rows.step()) {
      // Splits the stem key into a base and a number, which firstUntakenSuffix searches by.
      NumberedStem numbered = numberedStem(rows.blob(1));
      update.bindBlob(1, numbered.baseKey)
          .bind(2, static_cast<std::int64_t>(numbered.number))
          .bind(3, rows.int64(0))
          .run();
    }
  }
  connection_.execute("CREATE INDEX live_photos_by_base ON live_photos (folder, base_key, suffix)");
  // Pairs a change set has put in its staging folder, known by content alone, with no name in a
  // folder.
  connection_.execute(
      "CREATE TABLE staged_pairs ("
      " change_set INTEGER NOT NULL,"
      " photo_size INTEGER NOT NULL,"
      " video_size INTEGER NOT NULL,"
      " digest BLOB NOT NULL,"
      " staged_photo BLOB NOT NULL,"
      " staged_video BLOB NOT NULL)");
  connection_.execute(
      "CREATE INDEX staged_pairs_by_content ON staged_pairs (photo_size, video_size, digest)");
  connection_.execute("CREATE INDEX staged_pairs_by_change_set ON staged_pairs (change_set)");
  // Names in a day folder that belong to no catalogued Live Photo, keyed by folder and name. They
  // still count as taken stems.
  connection_.execute(
      "CREATE TABLE other_names ("
      " folder BLOB NOT NULL,"
      " name BLOB NOT NULL,"
      " stem_key BLOB NOT NULL,"
      " base_key BLOB NOT NULL,"
      " suffix INTEGER NOT NULL,"
      " PRIMARY KEY (folder, name)) WITHOUT ROWID");
  connection_.execute("CREATE INDEX other_names_by_stem ON other_names (folder, stem_key)");
  connection_.execute("CREATE INDEX other_names_by_base ON other_names (folder, base_key, suffix)");
  // The inode and modification time each folder had when it was last read.
  connection_.execute(
      "CREATE TABLE folder_states ("
      " name BLOB PRIMARY KEY,"
      " inode INTEGER NOT NULL,"
      " modified INTEGER NOT NULL) WITHOUT ROWID");
  // Moves to the Trash in progress (see TrashJournal).
  connection_.execute(
      "CREATE TABLE trash_moves ("
      " id INTEGER PRIMARY KEY,"
      " live_photo INTEGER NOT NULL,"
      " trash BLOB NOT NULL,"
      " photo_trashed BLOB NOT NULL,"
      " video_trashed BLOB NOT NULL)");
}

// A new set starts in the staging state; its id is the row just inserted.
std::int64_t Catalogue::addChangeSet(const std::string& staging) {
  connection_.prepare("INSERT INTO change_sets (staging, state) VALUES (?, ?)")
      .bindBlob(1, staging)
      .bind(2, static_cast<std::int64_t>(ChangeSetState::staging))
      .run();
  return connection_.lastInsertedRow();
}

void Catalogue::setState(std::int64_t changeSet, ChangeSetState state) {
  connection_.prepare("UPDATE change_sets SET state = ? WHERE id = ?")
      .bind(1, static_cast<std::int64_t>(state))
      .bind(2, changeSet)
      .run();
}

// Lists every set in any state.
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

// Keeps the set's Live Photos as complete ones: their link to the set and their staged paths are
// cleared before the set's own row is deleted, so no row is left pointing at a removed set.
void Catalogue::completeChangeSet(std::int64_t changeSet) {
  connection_
      .prepare(
          "UPDATE live_photos SET change_set = NULL, staged_photo = NULL, staged_video = NULL"
          " WHERE change_set = ?")
      .bind(1, changeSet)
      .run();
  connection_.prepare("DELETE FROM staged_pairs WHERE change_set = ?").bind(1, changeSet).run();
  connection_.prepare("DELETE FROM change_sets WHERE id = ?").bind(1, changeSet).run();
}

// Rolls the set back: its Live Photos, its staged pairs and the set itself are deleted.
void Catalogue::removeChangeSet(std::int64_t changeSet) {
  connection_.prepare("DELETE FROM live_photos WHERE change_set = ?").bind(1, changeSet).run();
  connection_.prepare("DELETE FROM staged_pairs WHERE change_set = ?").bind(1, changeSet).run();
  connection_.prepare("DELETE FROM change_sets WHERE id = ?").bind(1, changeSet).run();
}

// hasSizes and holdersOf see this row as content already present while its set exists.
void Catalogue::addStaged(std::int64_t changeSet, const CataloguedLivePhoto& staged) {
  cached(insertStaged_,
         "INSERT INTO staged_pairs (change_set, photo_size, video_size, digest, staged_photo,"
         " staged_video) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, changeSet)
      .bind(2, staged.photoSize)
      .bind(3, staged.videoSize)
      .bindBlob(4, staged.digest)
      .bindBlob(5, staged.stagedPhoto)
      .bindBlob(6, staged.stagedVideo)
      .run();
}

// The statement is prepared on the first call for a slot and then reused. Each caller has to reset
// it after stepping, or the next call would find it still running.
sqlite::Statement& Catalogue::cached(std::optional<sqlite::Statement>& slot, std::string_view sql) {
  if (!slot) {
    slot.emplace(connection_.prepare(sql));
  }
  return *slot;
}

// INSERT OR IGNORE together with UNIQUE (folder, stem_key) means a stem already taken in the
// folder inserts nothing. That case then either returns false or, with IfStemTaken::fail, throws a
// constraint error.
bool Catalogue::add(const CataloguedLivePhoto& livePhoto, IfStemTaken ifTaken) {
  sqlite::Statement& insert = cached(
      insert_,
      "INSERT OR IGNORE INTO live_photos (folder, stem, stem_key, photo_name, video_name,"
      " photo_size, video_size, content_identifier, digest, added_at, change_set, staged_photo,"
      " staged_video, photo_inode, video_inode, base_key, suffix, taken_clock, taken_utc,"
      " taken_nanos, taken_offset, taken_source)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // The stem key decides uniqueness. Its base and number are stored as well so that free suffixes
  // can be found.
  std::string key = stemKey(livePhoto.stem);
  NumberedStem numbered = numberedStem(key);
  insert.bindBlob(1, livePhoto.folder)
      .bindBlob(2, livePhoto.stem)
      .bindBlob(3, key)
      .bindBlob(4, livePhoto.photoName)
      .bindBlob(5, livePhoto.videoName)
      .bind(6, livePhoto.photoSize)
      .bind(7, livePhoto.videoSize)
      .bindText(8, livePhoto.contentIdentifier)
      .bindBlob(9, livePhoto.digest)
      .bind(10, livePhoto.addedAt)
      .bind(14, livePhoto.photoInode)
      .bind(15, livePhoto.videoInode)
      .bindBlob(16, numbered.baseKey)
      .bind(17, static_cast<std::int64_t>(numbered.number));
  // Only a row still being placed by a change set gets a set and its staged paths; otherwise these
  // stay null.
  if (livePhoto.changeSet) {
    insert.bind(11, *livePhoto.changeSet)
        .bindBlob(12, livePhoto.stagedPhoto)
        .bindBlob(13, livePhoto.stagedVideo);
  }
  if (const std::optional<media::CaptureMoment>& taken = livePhoto.taken) {
    insert.bind(18, taken->clockSeconds)
        .bind(19, taken->utc.seconds)
        .bind(20, taken->utc.nanoseconds)
        .bind(22, static_cast<std::int64_t>(taken->source));
    if (taken->utcOffset) {
      insert.bind(21, *taken->utcOffset);
    }
  } else {
    insert.bind(18, standInClock(livePhoto.folder, livePhoto.addedAt));
  }
  insert.run();
  // No changed row means the insert was ignored because the stem was taken.
  bool added = connection_.changedRows() > 0;
  if (!added && ifTaken == IfStemTaken::fail) {
    throw sqlite::Error(SQLITE_CONSTRAINT,
                        "the stem " + livePhoto.stem + " is taken in " + livePhoto.folder);
  }
  return added;
}

// A row still in a change set is left alone; it goes with its set.
void Catalogue::remove(std::int64_t id) {
  connection_.prepare("DELETE FROM live_photos WHERE id = ? AND change_set IS NULL")
      .bind(1, id)
      .run();
}

// A cheap test on sizes alone, in both complete and staged content, before any digest is needed;
// ?1 and ?2 are used twice each.
bool Catalogue::hasSizes(std::int64_t photoSize, std::int64_t videoSize) {
  sqlite::Statement& query =
      cached(hasSizes_,
             "SELECT EXISTS (SELECT 1 FROM live_photos WHERE photo_size = ?1 AND video_size = ?2)"
             " OR EXISTS (SELECT 1 FROM staged_pairs WHERE photo_size = ?1 AND video_size = ?2)");
  query.bind(1, photoSize).bind(2, videoSize);
  bool found = query.step() && query.int64(0) != 0;
  query.reset();
  return found;
}

// Complete rows come first: ORDER BY change_set IS NOT NULL sorts false (0) before true. Rows
// still being placed follow, then staged pairs, whose holders have only content and staged paths
// filled in.
std::vector<ContentHolder> Catalogue::holdersOf(std::int64_t photoSize, std::int64_t videoSize,
                                                const std::string& digest) {
  std::vector<ContentHolder> holders;
  sqlite::Statement& named =
      cached(completeWithContent_,
             "SELECT " + std::string(kColumns) +
                 ", (SELECT staging FROM change_sets WHERE change_sets.id = live_photos.change_set)"
                 " FROM live_photos WHERE photo_size = ? AND video_size = ? AND digest = ?"
                 " ORDER BY change_set IS NOT NULL");
  named.bind(1, photoSize).bind(2, videoSize).bindBlob(3, digest);
  while (named.step()) {
    ContentHolder holder;
    holder.livePhoto = livePhotoFrom(named);
    if (holder.livePhoto.changeSet) {
      holder.kind = ContentHolder::Kind::placing;
      holder.changeSet = *holder.livePhoto.changeSet;
      holder.staging = named.blob(15);
    }
    holders.push_back(std::move(holder));
  }
  named.reset();
  sqlite::Statement& staged =
      cached(stagedWithContent_,
             "SELECT staged_pairs.change_set, change_sets.staging, staged_photo, staged_video"
             " FROM staged_pairs JOIN change_sets ON change_sets.id = staged_pairs.change_set"
             " WHERE photo_size = ? AND video_size = ? AND digest = ?");
  staged.bind(1, photoSize).bind(2, videoSize).bindBlob(3, digest);
  while (staged.step()) {
    ContentHolder holder;
    holder.kind = ContentHolder::Kind::staged;
    holder.changeSet = staged.int64(0);
    holder.staging = staged.blob(1);
    holder.livePhoto.changeSet = holder.changeSet;
    holder.livePhoto.photoSize = photoSize;
    holder.livePhoto.videoSize = videoSize;
    holder.livePhoto.digest = digest;
    holder.livePhoto.stagedPhoto = staged.blob(2);
    holder.livePhoto.stagedVideo = staged.blob(3);
    holders.push_back(std::move(holder));
  }
  staged.reset();
  return holders;
}

// At most `count` rows, newest id first, skipping rows still in a change set.
std::vector<Catalogue::Unread> Catalogue::withoutMoments(std::size_t count) {
  sqlite::Statement query = connection_.prepare(
      "SELECT id, folder, photo_name, video_name FROM live_photos"
      " WHERE taken_source IS NULL AND change_set IS NULL ORDER BY id DESC LIMIT ?");
  query.bind(1, static_cast<std::int64_t>(count));
  std::vector<Unread> unread;
  while (query.step()) {
    unread.push_back({query.int64(0), query.blob(1), query.blob(2), query.blob(3)});
  }
  return unread;
}

std::int64_t Catalogue::countWithoutMoments() {
  sqlite::Statement query = connection_.prepare(
      "SELECT count(*) FROM live_photos WHERE taken_source IS NULL AND change_set IS NULL");
  return query.step() ? query.int64(0) : 0;
}

// The WHERE clause on taken_source means a moment is written only once; later calls for the same
// row change nothing.
void Catalogue::setMoment(std::int64_t id, const media::CaptureMoment& taken) {
  sqlite::Statement& update =
      cached(setMoment_,
             "UPDATE live_photos SET taken_clock = ?, taken_utc = ?, taken_nanos = ?,"
             " taken_offset = ?, taken_source = ? WHERE id = ? AND taken_source IS NULL");
  update.bind(1, taken.clockSeconds)
      .bind(2, taken.utc.seconds)
      .bind(3, taken.utc.nanoseconds)
      .bind(5, static_cast<std::int64_t>(taken.source))
      .bind(6, id);
  // Without a known offset, taken_offset is left unbound.
  if (taken.utcOffset) {
    update.bind(4, *taken.utcOffset);
  }
  update.run();
}

// The last column reads as true for a row still in a change set.
std::vector<Catalogue::FolderRow> Catalogue::rowsIn(const std::string& folder) {
  sqlite::Statement query = connection_.prepare(
      "SELECT id, photo_name, video_name, photo_inode, video_inode, photo_size, video_size,"
      " change_set IS NOT NULL FROM live_photos WHERE folder = ?");
  query.bindBlob(1, folder);
  std::vector<FolderRow> rows;
  while (query.step()) {
    rows.push_back({query.int64(0), query.blob(1), query.blob(2), query.int64(3), query.int64(4),
                    query.int64(5), query.int64(6), query.int64(7) != 0});
  }
  return rows;
}

// A stem counts as taken when a Live Photo or any other file name in the folder uses it.
bool Catalogue::isStemTaken(const std::string& folder, const std::string& key) {
  sqlite::Statement& query =
      cached(stemTaken_,
             "SELECT EXISTS (SELECT 1 FROM live_photos WHERE folder = ?1 AND stem_key = ?2)"
             " OR EXISTS (SELECT 1 FROM other_names WHERE folder = ?1 AND stem_key = ?2)");
  query.bindBlob(1, folder).bindBlob(2, key);
  bool taken = query.step() && query.int64(0) != 0;
  query.reset();
  return taken;
}

// For example, from 2 with suffixes 2, 3 and 5 in use, free goes 2 to 3 to 4, then 5 differs from
// 4, so 4 is returned. UNION also merges a number that is in use in both tables.
std::uint64_t Catalogue::firstUntakenSuffix(const std::string& folder, const std::string& baseKey,
                                            std::uint64_t from) {
  // The numbers in use from `from` on, in order, from both tables; the first gap is free. Only
  // the run of numbers right after `from` is read.
  sqlite::Statement& query =
      cached(suffixesFrom_,
             "SELECT suffix FROM live_photos WHERE folder = ?1 AND base_key = ?2 AND suffix >= ?3"
             " UNION SELECT suffix FROM other_names"
             " WHERE folder = ?1 AND base_key = ?2 AND suffix >= ?3 ORDER BY 1");
  query.bindBlob(1, folder).bindBlob(2, baseKey).bind(3, static_cast<std::int64_t>(from));
  std::uint64_t free = from;
  while (query.step() && static_cast<std::uint64_t>(query.int64(0)) == free) {
    ++free;
  }
  query.reset();
  return free;
}

// The folder's names are replaced as a whole. A name listed twice is inserted once, thanks to OR
// IGNORE.
void Catalogue::replaceOtherNames(const std::string& folder,
                                  const std::vector<std::string>& names) {
  connection_.prepare("DELETE FROM other_names WHERE folder = ?").bindBlob(1, folder).run();
  sqlite::Statement insert = connection_.prepare(
      "INSERT OR IGNORE INTO other_names (folder, name, stem_key, base_key, suffix)"
      " VALUES (?, ?, ?, ?, ?)");
  for (const std::string& name : names) {
    // Each name is keyed by its stem, the same way add keys Live Photos, so isStemTaken can
    // compare the two.
    std::string key = stemKey(stemOf(name));
    NumberedStem numbered = numberedStem(key);
    insert.bindBlob(1, folder)
        .bindBlob(2, name)
        .bindBlob(3, key)
        .bindBlob(4, numbered.baseKey)
        .bind(5, static_cast<std::int64_t>(numbered.number))
        .run();
  }
}

std::map<std::string, FolderState> Catalogue::folderStates() {
  sqlite::Statement query = connection_.prepare("SELECT name, inode, modified FROM folder_states");
  std::map<std::string, FolderState> states;
  while (query.step()) {
    states[query.blob(0)] = {query.int64(1), query.int64(2)};
  }
  return states;
}

std::optional<FolderState> Catalogue::folderState(const std::string& folder) {
  sqlite::Statement query =
      connection_.prepare("SELECT inode, modified FROM folder_states WHERE name = ?");
  query.bindBlob(1, folder);
  if (!query.step()) {
    return std::nullopt;
  }
  return FolderState{query.int64(0), query.int64(1)};
}

// Replaces any earlier state for the folder.
void Catalogue::setFolderState(const std::string& folder, const FolderState& state) {
  connection_
      .prepare("INSERT OR REPLACE INTO folder_states (name, inode, modified) VALUES (?, ?, ?)")
      .bindBlob(1, folder)
      .bind(2, state.inode)
      .bind(3, state.modified)
      .run();
}

// Rows still in a change set stay, so their set can still complete or roll back.
void Catalogue::forgetFolder(const std::string& folder) {
  connection_.prepare("DELETE FROM live_photos WHERE folder = ? AND change_set IS NULL")
      .bindBlob(1, folder)
      .run();
  connection_.prepare("DELETE FROM other_names WHERE folder = ?").bindBlob(1, folder).run();
  connection_.prepare("DELETE FROM folder_states WHERE name = ?").bindBlob(1, folder).run();
}

// OR IGNORE skips any row that would clash with one still under `to`. The last forgetFolder then
// drops what could not move, but keeps rows still in a change set.
void Catalogue::renameFolder(const std::string& from, const std::string& to) {
  // Whatever the catalogue held under the new name belonged to a folder that is gone.
  forgetFolder(to);
  for (std::string_view sql :
       {"UPDATE OR IGNORE live_photos SET folder = ?2 WHERE folder = ?1 AND change_set IS NULL",
        "UPDATE OR IGNORE other_names SET folder = ?2 WHERE folder = ?1",
        "UPDATE OR IGNORE folder_states SET name = ?2 WHERE name = ?1"}) {
    connection_.prepare(sql).bindBlob(1, from).bindBlob(2, to).run();
  }
  forgetFolder(from);
}

// Each folder is listed once, however many Live Photos it holds.
std::vector<std::string> Catalogue::foldersWithLivePhotos() {
  sqlite::Statement query = connection_.prepare("SELECT DISTINCT folder FROM live_photos");
  std::vector<std::string> folders;
  while (query.step()) {
    folders.push_back(query.blob(0));
  }
  return folders;
}

}  // namespace pairwell::photos
