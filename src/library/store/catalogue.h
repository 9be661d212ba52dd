#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_location.h"
#include "library/store/sqlite_database.h"

namespace pairwell::photos {

// One Live Photo of the library as the catalogue knows it. File and folder names are bytes.
struct CataloguedLivePhoto {
  std::int64_t id = 0;
  std::string folder;  // the day folder, relative to the library
  std::string stem;
  std::string photoName;
  std::string videoName;
  std::int64_t photoSize = 0;
  std::int64_t videoSize = 0;
  std::optional<std::string> contentIdentifier;
  std::string digest;        // ContentDigest of the photo's bytes, then the movie's
  std::int64_t addedAt = 0;  // seconds since 1970
  // Set while the change set that adds it is being placed: the set, the halves' names in its
  // staging folder and the inode numbers that tell its files from any others.
  std::optional<std::int64_t> changeSet;
  std::string stagedPhoto;
  std::string stagedVideo;
  std::int64_t photoInode = 0;
  std::int64_t videoInode = 0;
};

// Where a change set stands. Its row is written in the same transaction that makes its staging
// folder; "placing" is written only once every staged file is on disk.
enum class ChangeSetState { staging = 0, placing = 1, rollingBack = 2 };

struct CataloguedChangeSet {
  std::int64_t id = 0;
  std::string staging;  // folder name inside the catalogue folder
  ChangeSetState state = ChangeSetState::staging;
};

// The catalogue of an on-disk photo library: an SQLite database in the library's hidden folder,
// in WAL mode with every commit flushed to disk, one row per Live Photo and one per change set in
// progress. Writers in any process take turns through write transactions.
class Catalogue {
 public:
  // The hidden folder of `library` that holds the catalogue and the staging folders.
  static FileLocation folderIn(const FileLocation& library);

  // Opens (or creates) the catalogue of `library`, whose hidden folder must exist. Waits for
  // other writers unless `stop` says to stop. Throws sqlite::Error, whose damaged() tells a file
  // that is not a sound database.
  Catalogue(const FileLocation& library, StopCheck stop);

  sqlite::Connection& connection() { return connection_; }

  // Throws sqlite::Error when the database is damaged.
  void checkIntegrity();
  // Whether the rows were ever built; a new or replaced catalogue has none yet.
  bool isBuilt();
  void markBuilt();

  std::int64_t addChangeSet(const std::string& staging);
  void setState(std::int64_t changeSet, ChangeSetState state);
  std::vector<CataloguedChangeSet> changeSets();
  std::vector<CataloguedLivePhoto> livePhotosOf(std::int64_t changeSet);
  // The Live Photos of `changeSet` become ordinary rows and the set's row goes.
  void completeChangeSet(std::int64_t changeSet);
  // The set's row goes with the Live Photos it was adding.
  void removeChangeSet(std::int64_t changeSet);

  void add(const CataloguedLivePhoto& livePhoto);
  void remove(std::int64_t id);
  // Whether a complete Live Photo of these sizes is there.
  bool hasSizes(std::int64_t photoSize, std::int64_t videoSize);
  // The complete Live Photos of these sizes and digest.
  std::vector<CataloguedLivePhoto> withContent(std::int64_t photoSize, std::int64_t videoSize,
                                               const std::string& digest);
  // The keys (stemKey) of every stem used in `folder`, Live Photos being added included.
  std::vector<std::string> stemKeysIn(const std::string& folder);
  // Calls `visit` with every complete Live Photo.
  void forEachComplete(const std::function<void(const CataloguedLivePhoto&)>& visit);

 private:
  sqlite::Statement& cached(std::optional<sqlite::Statement>& slot, std::string_view sql);

  sqlite::Connection connection_;
  std::optional<sqlite::Statement> insert_;
  std::optional<sqlite::Statement> hasSizes_;
  std::optional<sqlite::Statement> withContent_;
};

}  // namespace pairwell::photos
