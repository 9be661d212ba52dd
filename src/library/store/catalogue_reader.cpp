#include "library/store/catalogue_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "library/store/trash_journal.h"

namespace pairwell::photos {

std::unique_ptr<CatalogueReader> CatalogueReader::open(const FileLocation& library) {
  struct stat status {};
  if (::lstat(Catalogue::fileIn(library).c_str(), &status) != 0 && errno == ENOENT) {
    return nullptr;
  }
  std::unique_ptr<Catalogue> catalogue;
  try {
    catalogue = Catalogue::openOnAnyDisk(Catalogue::fileIn(library), {}, sqlite::Access::readOnly);
  } catch (const CatalogueNeedsUpgrade&) {
    return nullptr;
  } catch (const ForeignCatalogue&) {
    return nullptr;
  } catch (const sqlite::Error& error) {
    if (error.damaged() || error.isLink()) {
      return nullptr;
    }
    throw;
  }
  // A hundred thousand rows are read in a third of the time through the page cache than by a
  // read call per page.
  catalogue->connection().execute("PRAGMA mmap_size = 268435456");
  return std::unique_ptr<CatalogueReader>(new CatalogueReader(std::move(catalogue)));
}

std::vector<LibraryItem> CatalogueReader::livePhotos() {
  return read(
      "SELECT id, folder, photo_name, video_name, taken_clock FROM live_photos"
      " WHERE change_set IS NULL",
      0);
}

std::vector<LibraryItem> CatalogueReader::newestLivePhotos(std::size_t count) {
  // The index of the clock readings gives the newest first without a look at the rest.
  return read(
      "SELECT id, folder, photo_name, video_name, taken_clock FROM live_photos"
      " WHERE change_set IS NULL ORDER BY taken_clock DESC LIMIT ?",
      count);
}

std::vector<LibraryItem> CatalogueReader::read(std::string sql, std::size_t limit) {
  sqlite::Connection& connection = catalogue_->connection();
  // One read transaction, so the rows and the Trash journal are seen as of one instant.
  sqlite::ReadTransaction snapshot(connection);
  std::string notTrashed =
      " AND id NOT IN (SELECT live_photo FROM " + std::string(TrashJournal::kTable) + ")";
  std::size_t end = sql.find(" ORDER BY");
  sql.insert(end == std::string::npos ? sql.size() : end, notTrashed);
  std::vector<LibraryItem> items;
  if (limit == 0) {
    sqlite::Statement count = connection.prepare("SELECT max(rowid) FROM live_photos");
    if (count.step()) {
      items.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count.int64(0), 0)));
    }
  }
  sqlite::Statement query = connection.prepare(sql);
  if (limit > 0) {
    query.bind(1, static_cast<std::int64_t>(limit));
  }
  while (query.step()) {
    LibraryItem& item = items.emplace_back();
    item.id = query.int64(0);
    item.folder = query.blob(1);
    item.photoName = query.blob(2);
    item.videoName = query.blob(3);
    item.takenClock = query.int64(4);
    item.day = calendarDayOf(item.takenClock);
  }
  sortInGridOrder(items);
  return items;
}

std::int64_t CatalogueReader::dataVersion() {
  sqlite::Statement query = catalogue_->connection().prepare("PRAGMA data_version");
  query.step();
  return query.int64(0);
}

}  // namespace pairwell::photos
