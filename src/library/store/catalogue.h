#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_location.h"
#include "library/store/sqlite_database.h"
#include "media/capture_moment.h"

// The catalogue of an on-disk photo library: "catalogue.sqlite" in this computer's work folder of
// the library (see workFolderOf: never inside the library, which a sync engine may carry to other
// computers; each computer catalogues the files it holds), an SQLite database in WAL mode, so
// other programs may read it through a connection of their own (read-only or not) while writers
// work.
//
// What other programs may rely on (schema version kCatalogueVersion, kept in PRAGMA user_version;
// PRAGMA application_id is kCatalogueApplicationId):
// - Table live_photos, one row per Live Photo. A row whose change_set is NULL is complete: its
//   photo `folder`/`photo_name` and its movie `folder`/`video_name` are in the library, where
//   `folder` is the day folder's name relative to the library folder. Names are bytes, stored as
//   BLOBs. `added_at` is when it was added, in seconds since 1970. When it was taken:
//   `taken_clock` is what the clock where it was taken showed, in seconds since 1970-01-01 00:00
//   on that clock (its date is the day the Live Photo belongs to); `taken_utc` and `taken_nanos`
//   the moment in UTC; `taken_offset` the clock's offset from UTC in seconds, NULL when unknown;
//   `taken_source` where the moment was read (media::CaptureSource). A row whose taken_source is
//   NULL was catalogued by an earlier version and its moment is not read yet: its taken_clock only
//   stands in (a reading of the day it was added). Rows with a change_set belong to a writer that
//   is moving their files into place right now; they are not (all) there yet.
// - A program that removes a Live Photo's files (to the Trash, say) deletes its row, in a write
//   transaction. Nothing else is needed: the changed day folder is looked at again by the next
//   writer.
// The other tables (change_sets, staged_pairs, folder_states, other_names) and the other columns
// are the writers' own.
//
// Versions: 1 had live_photos and change_sets only; 2 added the columns base_key and suffix to
// live_photos and the tables staged_pairs, folder_states and other_names; 3 added the taken_
// columns. An earlier catalogue is brought up to 3 when opened (the moments are read later, see
// readMissingMoments); one of a later version is refused.
namespace pairwell::photos {

// The version of the catalogue's schema that this program writes.
inline constexpr std::int64_t kCatalogueVersion = 3;
// What PRAGMA application_id holds in a catalogue of this program: "PWLC".
inline constexpr std::int64_t kCatalogueApplicationId = 0x50574C43;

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
  // When it was taken; nothing until it is read (a row of an earlier version).
  std::optional<media::CaptureMoment> taken;
  // Set while the change set that adds it is being placed (and, for a staged pair, before): the
  // set and the halves' names in its staging folder.
  std::optional<std::int64_t> changeSet;
  std::string stagedPhoto;
  std::string stagedVideo;
  // The inode numbers of its files, which tell them from any others of the same names.
  std::int64_t photoInode = 0;
  std::int64_t videoInode = 0;
};

// Where a change set stands. Its row is written once its staging folder is made and locked;
// "placing" is written only once every staged file is on disk, together with the names of its
// Live Photos. Until then the row is only a hint to other writers, valid while the set's staging
// folder is locked: a set that never reached "placing" is removed with its folder alone.
enum class ChangeSetState { staging = 0, placing = 1, rollingBack = 2 };

struct CataloguedChangeSet {
  std::int64_t id = 0;
  std::string staging;  // folder name inside the catalogue folder
  ChangeSetState state = ChangeSetState::staging;
};

// A Live Photo the catalogue knows with given content: complete, being placed by a change set,
// or staged by one (not yet named).
struct ContentHolder {
  enum class Kind { complete, placing, staged };
  Kind kind = Kind::complete;
  // For `placing` and `staged`: the change set and its staging folder.
  std::int64_t changeSet = 0;
  std::string staging;
  // For `complete` and `placing`: where it is, or goes.
  CataloguedLivePhoto livePhoto;
};

// What the catalogue last saw of a folder: its inode number and modification time.
struct FolderState {
  std::int64_t inode = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970

  // The state of the folder whose status is `status`.
  static FolderState of(const struct stat& status);

  bool operator==(const FolderState&) const = default;
};

// The name under which folder_states keeps the library folder itself; no day folder has it.
inline constexpr std::string_view kLibraryFolderState = ".";

// Thrown when the database is sound but not a catalogue this program can bring up to date:
// another program's, or of an unknown shape.
class ForeignCatalogue : public std::exception {
 public:
  const char* what() const noexcept override { return "foreign catalogue"; }
};

// Thrown to a reader when the catalogue is of an earlier version: the next writer brings it up to
// date, and it can be read after that.
class CatalogueNeedsUpgrade : public std::exception {
 public:
  const char* what() const noexcept override { return "catalogue of an earlier version"; }
};

// The catalogue of an on-disk photo library: one row per Live Photo, one per change set in
// progress, and what the writers need to find content and free names quickly. Writers in any
// process take turns through write transactions.
class Catalogue {
 public:
  // The name of the database file in its folder.
  static constexpr const char* kFileName = "catalogue.sqlite";
  // The folder that holds the catalogue of `library` (workFolderOf).
  static FileLocation folderIn(const FileLocation& library);
  // The database file of `library`.
  static FileLocation fileIn(const FileLocation& library);

  // Opens (or creates) the catalogue in the database file `file`, whose folder must exist, and
  // brings an older version up to date. Waits for other writers unless `stop` says to stop. With
  // Access::readOnly or readOnlySnapshot nothing is created or changed, and an older version
  // throws CatalogueNeedsUpgrade (a snapshot: Error for the full disk). Throws sqlite::Error, whose
  // damaged() tells a file that is not a sound database and isLink() a name that is a link;
  // ForeignCatalogue; pairwell::Error for a catalogue of a later version, and for failures of the
  // disk.
  Catalogue(const FileLocation& file, StopCheck stop,
            sqlite::Access access = sqlite::Access::readWrite);

  // Opens the catalogue in `file` with `access` as the constructor does; but on a disk too full
  // for SQLite to make its shared-memory file, which SQLite needs even to read, and with no
  // changes in flight in the catalogue's log, as a snapshot of what lies on disk (read-only):
  // that is enough to tell what the library holds.
  static std::unique_ptr<Catalogue> openOnAnyDisk(const FileLocation& file, StopCheck stop,
                                                  sqlite::Access access);

  sqlite::Connection& connection() { return connection_; }
  // Whether this catalogue can only be read (opened so, or as a snapshot).
  bool readOnly() const { return connection_.readOnly(); }

  // Change sets.
  std::int64_t addChangeSet(const std::string& staging);
  void setState(std::int64_t changeSet, ChangeSetState state);
  std::vector<CataloguedChangeSet> changeSets();
  // The Live Photos `changeSet` is placing (with their names), not its staged pairs.
  std::vector<CataloguedLivePhoto> livePhotosOf(std::int64_t changeSet);
  // The Live Photos of `changeSet` become ordinary rows, and the set's row and staged pairs go.
  void completeChangeSet(std::int64_t changeSet);
  // The set's row goes with the Live Photos and staged pairs it was adding.
  void removeChangeSet(std::int64_t changeSet);
  // Records a pair `changeSet` has staged (folder and names unused), so other writers see it.
  void addStaged(std::int64_t changeSet, const CataloguedLivePhoto& staged);

  // Live Photos.
  // Adds a row; its stem's key, base and suffix are derived from `livePhoto.stem`. A row whose
  // stem the folder already has fails with sqlite::Error, or with IfStemTaken::skip is left out;
  // whether it was added.
  enum class IfStemTaken { fail, skip };
  bool add(const CataloguedLivePhoto& livePhoto, IfStemTaken ifTaken = IfStemTaken::fail);
  // Removes a complete Live Photo's row.
  void remove(std::int64_t id);
  // Whether a Live Photo or staged pair of these sizes is known.
  bool hasSizes(std::int64_t photoSize, std::int64_t videoSize);
  // Every Live Photo and staged pair with exactly this content, complete ones first.
  std::vector<ContentHolder> holdersOf(std::int64_t photoSize, std::int64_t videoSize,
                                       const std::string& digest);
  // The complete Live Photos whose moments are not read yet, at most `count`, the newest rows
  // first; and how many there are.
  struct Unread {
    std::int64_t id = 0;
    std::string folder;
    std::string photoName;
    std::string videoName;
  };
  std::vector<Unread> withoutMoments(std::size_t count);
  std::int64_t countWithoutMoments();
  // Records when the Live Photo `id` was taken, unless someone did already.
  void setMoment(std::int64_t id, const media::CaptureMoment& taken);

  // What a look into a folder needs of one of its Live Photos.
  struct FolderRow {
    std::int64_t id = 0;
    std::string photoName;
    std::string videoName;
    std::int64_t photoInode = 0;
    std::int64_t videoInode = 0;
    std::int64_t photoSize = 0;
    std::int64_t videoSize = 0;
    bool placing = false;  // its change set is placing it
  };
  // Every Live Photo of `folder`, those being placed included.
  std::vector<FolderRow> rowsIn(const std::string& folder);

  // Names in day folders.
  // Whether `folder` has a Live Photo, or any other entry, whose stem has the key `stemKey`.
  bool isStemTaken(const std::string& folder, const std::string& stemKey);
  // The smallest n >= `from` such that no stem of `folder` is the base with key `baseKey`
  // followed by " (n)".
  std::uint64_t firstUntakenSuffix(const std::string& folder, const std::string& baseKey,
                                   std::uint64_t from);
  // The entries of `folder` that are no Live Photo of the catalogue become `names`.
  void replaceOtherNames(const std::string& folder, const std::vector<std::string>& names);

  // What the catalogue last saw of the library's folders (kLibraryFolderState: the library).
  std::map<std::string, FolderState> folderStates();
  std::optional<FolderState> folderState(const std::string& folder);
  void setFolderState(const std::string& folder, const FolderState& state);
  // Forgets the folder `folder`: its complete Live Photos, other names and state.
  void forgetFolder(const std::string& folder);
  // The folder `from` is now called `to`: its rows, other names and state follow.
  void renameFolder(const std::string& from, const std::string& to);
  // The folders that complete Live Photos are in.
  std::vector<std::string> foldersWithLivePhotos();

 private:
  // Brings the schema to kCatalogueVersion.
  void prepareSchema();
  void createSchema();
  void upgradeFromVersion1();
  void upgradeFromVersion2();
  sqlite::Statement& cached(std::optional<sqlite::Statement>& slot, std::string_view sql);

  sqlite::Connection connection_;
  std::optional<sqlite::Statement> insert_;
  std::optional<sqlite::Statement> insertStaged_;
  std::optional<sqlite::Statement> hasSizes_;
  std::optional<sqlite::Statement> completeWithContent_;
  std::optional<sqlite::Statement> stagedWithContent_;
  std::optional<sqlite::Statement> stemTaken_;
  std::optional<sqlite::Statement> suffixesFrom_;
  std::optional<sqlite::Statement> setMoment_;
};

}  // namespace pairwell::photos
