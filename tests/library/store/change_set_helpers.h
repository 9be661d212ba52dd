#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/library_order.h"
#include "library/store/catalogue.h"
#include "library/store/change_set.h"
#include "library/store/test_files.h"

// Applying change sets straight to an on-disk library, for tests of the library's own rules.
namespace pairwell::testing {

// A test with a fresh folder of its own: sources go into `in_`, the library is `library_`.
class LibraryStoreTest : public ::testing::Test {
 protected:
  TemporaryFolder temporary_;
  FileLocation in_ = temporary_.path() / "in";
  FileLocation library_ = temporary_.path() / "library";
};

struct SourcePair {
  std::filesystem::path photo;
  std::filesystem::path video;
  Unpacked unpacked = Unpacked::no;
  // The folder whose walk listed both halves; empty: the user named them.
  std::filesystem::path listedIn = {};
};

// Writes a pair "<folder>/<name>.JPG" and "<folder>/<name>.MOV" holding `photoBytes` and
// `videoBytes`.
inline SourcePair writePair(const std::filesystem::path& folder, const std::string& name,
                            const std::string& photoBytes, const std::string& videoBytes) {
  SourcePair pair{folder / (name + ".JPG"), folder / (name + ".MOV")};
  writeFile(pair.photo, photoBytes);
  writeFile(pair.video, videoBytes);
  return pair;
}

// The Live Photos `pairs` as the scan hands them over.
inline std::vector<LivePhotoPair> livePhotoPairs(const std::vector<SourcePair>& pairs) {
  std::vector<LivePhotoPair> livePhotos;
  for (const SourcePair& pair : pairs) {
    FileOrigin origin{
        pair.listedIn.empty() ? nullptr : std::make_shared<const FileLocation>(pair.listedIn),
        pair.unpacked};
    livePhotos.push_back({pair.photo, pair.video, std::nullopt, origin, origin});
  }
  return livePhotos;
}

// Gives the photo of `pair` the modification time of noon on `day` on this computer's clock: a
// still without a capture date of its own was taken then, as the library reads it.
inline void takeOn(const SourcePair& pair, const CalendarDay& day) {
  std::tm noon{};
  noon.tm_year = day.year - 1900;
  noon.tm_mon = day.month - 1;
  noon.tm_mday = day.day;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  std::time_t at = std::mktime(&noon);
  const timespec times[2] = {{at, 0}, {at, 0}};
  ::utimensat(AT_FDCWD, pair.photo.c_str(), times, 0);
}

// Applies one change set with a Live Photo per pair to the day folder `day` of `library` (Live
// Photos taken on that day, when it is a date: see takeOn); returns what each became. Throws what
// the set throws.
inline std::vector<photos::Placement> applySet(const std::filesystem::path& library,
                                               const std::string& day,
                                               const std::vector<SourcePair>& pairs,
                                               const photos::ChangeOptions& options = {},
                                               const photos::BeforePlacement& before = {}) {
  if (std::optional<CalendarDay> date = photos::dayOfFolderName(day)) {
    for (const SourcePair& pair : pairs) {
      takeOn(pair, *date);
    }
  }
  return photos::applyChangeSet(library, photos::requestsFor(livePhotoPairs(pairs)),
                                {day, options, {}, before});
}

// Applies one change set with a Live Photo per pair to the folder `folder` of `library`, whenever
// they were taken, as the previous version filed them under the day of the import.
inline std::vector<photos::Placement> fileInto(const std::filesystem::path& library,
                                               const std::string& folder,
                                               const std::vector<SourcePair>& pairs) {
  return photos::applyChangeSet(library, photos::requestsFor(livePhotoPairs(pairs)),
                                {folder, {}, {}, {}});
}

// Applies one change set with a Live Photo per pair to `library`, each in the folder of the day
// it was taken, as the library files them; returns what each became.
inline std::vector<photos::Placement> addTaken(const std::filesystem::path& library,
                                               const std::vector<SourcePair>& pairs) {
  return photos::applyChangeSet(library, photos::requestsFor(livePhotoPairs(pairs)),
                                {std::nullopt, {}, {}, {}});
}

// Turns the catalogue of `library` into one the previous version wrote: without the moments.
inline void makePreviousVersion(const std::filesystem::path& library) {
  photos::sqlite::Connection catalogue(photos::Catalogue::fileIn(library), {});
  catalogue.execute("DROP INDEX live_photos_by_taken");
  catalogue.execute("DROP INDEX live_photos_without_moments");
  for (const char* column :
       {"taken_clock", "taken_utc", "taken_nanos", "taken_offset", "taken_source"}) {
    catalogue.execute(std::string("ALTER TABLE live_photos DROP COLUMN ") + column);
  }
  catalogue.execute("PRAGMA user_version = 2");
}

inline photos::Placement added(const std::filesystem::path& folder, const std::string& stem,
                               const std::string& photoExtension = "JPG",
                               const std::string& videoExtension = "MOV") {
  return {photos::Placement::Outcome::added, (folder / (stem + "." + photoExtension)).native(),
          (folder / (stem + "." + videoExtension)).native()};
}

inline photos::Placement kept(const std::filesystem::path& folder, const std::string& stem) {
  return {photos::Placement::Outcome::kept, (folder / (stem + ".JPG")).native(),
          (folder / (stem + ".MOV")).native()};
}

}  // namespace pairwell::testing

namespace pairwell::photos {

// How tests print what became of a request.
inline void PrintTo(const Placement& placement, std::ostream* out) {
  *out << (placement.outcome == Placement::Outcome::added ? "added " : "kept ") << placement.photo
       << " + " << placement.video;
}

}  // namespace pairwell::photos

namespace pairwell::testing {

// A signal given once, by whichever comes first: the step a test waits for (true), or the end of
// the work that should have reached it (false), so a test that waits for it never hangs.
class OnceSignal {
 public:
  void tell(bool reached) {
    std::call_once(once_, [&] { told_.set_value(reached); });
  }
  // Blocks until told; whether the step was reached. Any number of threads may wait.
  bool wait() { return future_.get(); }

 private:
  std::promise<bool> told_;
  std::shared_future<bool> future_ = told_.get_future().share();
  std::once_flag once_;
};

inline ino_t inodeOf(const std::filesystem::path& file) {
  struct stat status {};
  ::lstat(file.c_str(), &status);
  return status.st_ino;
}

}  // namespace pairwell::testing
