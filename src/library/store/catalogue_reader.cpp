#include "library/store/catalogue_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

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
    return openEarlier(Catalogue::fileIn(library));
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

std::unique_ptr<CatalogueReader> CatalogueReader::openEarlier(const FileLocation& file) {
  try {
    auto connection =
        std::make_unique<sqlite::Connection>(file, StopCheck{}, sqlite::Access::readOnly);
    auto pragma = [&connection](const char* name) {
      sqlite::Statement query = connection->prepare(std::string("PRAGMA ") + name);
      return query.step() ? query.int64(0) : 0;
    };
    // Only the version before the capture moments has every other column this reader reads.
    if (pragma("application_id") != kCatalogueApplicationId || pragma("user_version") != 2) {
      return nullptr;
    }
    connection->execute("PRAGMA mmap_size = 268435456");
    return std::unique_ptr<CatalogueReader>(new CatalogueReader(std::move(connection)));
  } catch (const sqlite::Error&) {
    // Whatever keeps it from being read now, a writer is about to mend.
    return nullptr;
  }
}

std::vector<LibraryItem> CatalogueReader::livePhotos() {
  return read("SELECT id, folder, photo_name, video_name, " + std::string(takenClock()) +
                  " FROM live_photos WHERE change_set IS NULL",
              0);
}

std::vector<LibraryItem> CatalogueReader::newestLivePhotos(std::size_t count) {
  // The index of the clock readings gives the newest first without a look at the rest; an
  // earlier catalogue's folders are the days.
  return read("SELECT id, folder, photo_name, video_name, " + std::string(takenClock()) +
                  " FROM live_photos WHERE change_set IS NULL ORDER BY " +
                  (earlier_ ? "folder DESC, id DESC" : "taken_clock DESC") + " LIMIT ?",
              count);
}

bool CatalogueReader::outdated() {
  if (!earlier_) {
    return false;
  }
  sqlite::Statement query = earlier_->prepare("PRAGMA user_version");
  return !query.step() || query.int64(0) != 2;
}

const char* CatalogueReader::takenClock() const {
  // The catalogue of the version before the moments were read holds none: each Live Photo is
  // shown on the day of its folder until a writer has read its moment.
  return earlier_ ? "NULL" : "taken_clock";
}

std::vector<LibraryItem> CatalogueReader::read(std::string sql, std::size_t limit) {
  sqlite::Connection& connection = catalogue_ ? catalogue_->connection() : *earlier_;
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
    if (std::optional<CalendarDay> day = earlier_ ? dayOfFolderName(item.folder) : std::nullopt) {
      using namespace std::chrono;
      item.takenClock = duration_cast<seconds>(
                            sys_days(year(day->year) / day->month / day->day).time_since_epoch())
                            .count();
    } else {
      item.takenClock = query.int64(4);
    }
    item.day = calendarDayOf(item.takenClock);
  }
  sortInGridOrder(items);
  return items;
}

std::int64_t CatalogueReader::dataVersion() {
  sqlite::Connection& connection = catalogue_ ? catalogue_->connection() : *earlier_;
  sqlite::Statement query = connection.prepare("PRAGMA data_version");
  query.step();
  return query.int64(0);
}

}  // namespace pairwell::photos
