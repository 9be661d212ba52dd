#include "library/store/catalogue_reader.h"

#include <sys/stat.h>

#include <cerrno>

#include "library/store/catalogue.h"
#include "library/store/trash_journal.h"
#include "platform/pictures_folder.h"

namespace pairwell::photos {
namespace {

// How long a reader waits while a writer recovers the log or checkpoints it; readers of a WAL
// database otherwise never wait.
constexpr int kBusyMilliseconds = 5000;

bool hasTable(sqlite3* connection, std::string_view name) {
  sqlite::Statement query(connection,
                          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  query.bindText(1, std::string(name));
  return query.step();
}

}  // namespace

FileLocation userLibraryFolder() {
  return userPicturesFolder() / "Pairwell";
}

std::unique_ptr<CatalogueReader> CatalogueReader::open(const FileLocation& library) {
  FileLocation file = Catalogue::folderIn(library) / "catalogue.sqlite";
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 && errno == ENOENT) {
    return nullptr;
  }
  sqlite3* connection = nullptr;
  int code = sqlite3_open_v2(file.c_str(), &connection,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
  std::unique_ptr<CatalogueReader> reader(new CatalogueReader(connection));
  if (code != SQLITE_OK) {
    throw sqlite::Error(code,
                        connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code));
  }
  sqlite3_extended_result_codes(connection, 1);
  sqlite3_busy_timeout(connection, kBusyMilliseconds);
  // A hundred thousand rows are read in a third of the time through the page cache than by a
  // read call per page.
  sqlite3_exec(connection, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
  return reader;
}

std::vector<LibraryItem> CatalogueReader::livePhotos() {
  return read(
      "SELECT id, folder, photo_name, video_name, added_at FROM live_photos"
      " WHERE change_set IS NULL",
      0);
}

std::vector<LibraryItem> CatalogueReader::newestLivePhotos(std::size_t count) {
  // The index of (folder, stem) gives the newest date folders first without a look at the rest.
  // A name shaped like a date that is none (2026-13-01) takes a place that the next try makes up.
  for (std::size_t asked = count;; asked *= 2) {
    std::vector<LibraryItem> items = read(
        "SELECT id, folder, photo_name, video_name, added_at FROM live_photos"
        " WHERE change_set IS NULL"
        " AND CAST(folder AS TEXT) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'"
        " ORDER BY folder DESC, photo_name LIMIT ?",
        asked);
    std::size_t found = items.size();
    std::erase_if(
        items, [](const LibraryItem& item) { return !dayOfFolderName(item.folder).has_value(); });
    if (items.size() >= count || found < asked) {
      items.resize(std::min(items.size(), count));
      return items;
    }
  }
}

std::vector<LibraryItem> CatalogueReader::read(std::string sql, std::size_t limit) {
  sqlite3* connection = connection_.get();
  // One read transaction, so the rows and the Trash journal are seen as of one instant.
  sqlite::Statement(connection, "BEGIN").run();
  struct EndRead {
    sqlite3* connection;
    ~EndRead() { sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr); }
  } endRead{connection};
  std::vector<LibraryItem> items;
  if (!hasTable(connection, "live_photos")) {
    return items;
  }
  if (hasTable(connection, TrashJournal::kTable)) {
    std::string notTrashed =
        " AND id NOT IN (SELECT live_photo FROM " + std::string(TrashJournal::kTable) + ")";
    std::size_t end = sql.find(" ORDER BY");
    sql.insert(end == std::string::npos ? sql.size() : end, notTrashed);
  }
  if (limit == 0) {
    sqlite::Statement count(connection, "SELECT max(rowid) FROM live_photos");
    if (count.step()) {
      items.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count.int64(0), 0)));
    }
  }
  sqlite::Statement query(connection, sql);
  if (limit > 0) {
    query.bind(1, static_cast<std::int64_t>(limit));
  }
  while (query.step()) {
    LibraryItem& item = items.emplace_back();
    item.id = query.int64(0);
    item.folder = query.blob(1);
    item.photoName = query.blob(2);
    item.videoName = query.blob(3);
    item.day = dayOfLivePhoto(item.folder, query.int64(4));
  }
  sortInGridOrder(items);
  return items;
}

std::int64_t CatalogueReader::dataVersion() {
  sqlite::Statement query(connection_.get(), "PRAGMA data_version");
  query.step();
  return query.int64(0);
}

}  // namespace pairwell::photos
