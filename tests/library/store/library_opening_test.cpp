/*
 * Tests what opening a library does with what crashes, older versions and outside hands left
 * behind. Each test builds a library through the store's helpers (writePair, applySet), spoils or
 * cuts off some part of it, and calls open() or lets applySet open it. It then judges the result
 * by the library's file tree and by whether applying the same pairs again reports them kept
 * (already catalogued) or added (copied anew). The crash test forks a child that dies by SIGKILL
 * partway through a set, so the parent only sees what the dead writer left on disk.
 * EarlierCatalogueTest rebuilds the earlier layout, with the work folder inside the library, to
 * test taking it over.
 */
#include "library/store/library_opening.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "library/store/change_set_helpers.h"
#include "library/store/content_digest.h"

namespace pairwell::photos {
namespace {

using testing::added;
using testing::applySet;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kept;
using testing::libraryTreeOf;
using testing::readFile;
using testing::SourcePair;
using testing::writeFile;
using testing::writePair;

// Fixture for the opening tests; library_, in_ and temporary_ come from LibraryStoreTest.
class LibraryOpeningTest : public testing::LibraryStoreTest {
 protected:
  // Opens with default options and drops the result: tests call it for the recovery it performs,
  // and a refused catalogue shows up as a thrown Error.
  void open() { openLibrary(library_, {}); }

  // Writes `count` source pairs IMG_0, IMG_1, ... into in_. Each photo carries 1 MiB (1 << 20
  // bytes) of filler and each movie 2 MiB, so three pairs stage about 9 MiB and a 4 MiB progress
  // threshold falls inside the second pair.
  std::vector<SourcePair> pairs(int count) {
    std::vector<SourcePair> made;
    for (int i = 0; i < count; ++i) {
      std::string n = std::to_string(i);
      // Big enough that staging takes many pieces of work.
      made.push_back(writePair(in_, "IMG_" + n, "photo " + n + std::string(1 << 20, 'p'),
                               "movie " + n + std::string(2 << 20, 'm')));
    }
    return made;
  }

  // The days the Live Photos of takenOnThreeDays() were taken, as their folders are named.
  static constexpr const char* kDays[] = {"2019-07-04", "2020-01-01", "2021-06-30"};

  // Three Live Photos taken on three days: a set of them places into three day folders.
  std::vector<SourcePair> takenOnThreeDays() {
    std::vector<SourcePair> set = pairs(3);
    for (std::size_t i = 0; i < set.size(); ++i) {
      // Dating each pair from its folder name places IMG_i in kDays[i]; the dereference assumes
      // every name parses as a day.
      testing::takeOn(set[i], *dayOfFolderName(kDays[i]));
    }
    return set;
  }

  // Applies `set` in a child process, which `options` or `before` kill with SIGKILL partway.
  void applyAndDie(const std::vector<SourcePair>& set, ChangeOptions options,
                   BeforePlacement before) {
    // The set runs in a forked child, so the SIGKILL ends only the child and its half-done work
    // stays on disk for the parent to open.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A thrown error ends the child through _exit(0), which fails the status check below, so
      // only a die() call counts as a cut-off. _exit also skips the atexit handlers and stream
      // flushes the child inherited from the test process.
      try {
        photos::applyChangeSet(library_, requestsFor(testing::livePhotoPairs(set)),
                               {std::nullopt, options, {}, before});
      } catch (...) {
      }
      ::_exit(0);
    }
    // waitpid blocks until the child ends; the status then tells a normal exit apart from a kill.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the set was not cut off";
  }
};

// SIGKILL cannot be caught or handled, so no destructor, unwinding or cleanup runs: the process
// stops as it would in a crash.
void die() {
  ::raise(SIGKILL);
}

TEST_F(LibraryOpeningTest, ASetCutOffAnywhereIsWhollyThereOrWhollyAbsentAfterOpening) {
  // Each Live Photo goes into the folder of its own day: the set places into three.
  std::vector<SourcePair> set = takenOnThreeDays();
  // A cut-off point: its label, whether the set must be complete (true) or absent (false) after
  // opening, and how to set the hooks so the child dies there.
  struct Row {
    const char* name;
    bool whole;
    std::function<void(ChangeOptions&, BeforePlacement&)> arrange;
  };
  const Row rows[] = {
      {"while staging", false,
       [](ChangeOptions& options, BeforePlacement&) {
         // Dies once more than 4 MiB (4194304 bytes) have been staged. That is past the first
         // pair's 3 MiB and before any file is placed, so opening must undo the set.
         options.progress = [](const Progress& progress) {
           if (progress.done > (4u << 20)) {
             die();
           }
         };
       }},
      {"before the first placement", true,
       [](ChangeOptions&, BeforePlacement& before) { before = [](std::size_t) { die(); }; }},
      {"after one file", true,
       [](ChangeOptions&, BeforePlacement& before) {
         // The hook is given the number of files already placed.
         before = [](std::size_t placed) {
           if (placed == 1) {
             die();
           }
         };
       }},
      {"between a movie and its photo", true,
       [](ChangeOptions&, BeforePlacement& before) {
         // Three pairs make six files. Stopping at 3 leaves the second pair half placed, its movie
         // in and its photo not; stopping at 5 leaves only the last file out.
         before = [](std::size_t placed) {
           if (placed == 3) {
             die();
           }
         };
       }},
      {"before the last file", true,
       [](ChangeOptions&, BeforePlacement& before) {
         before = [](std::size_t placed) {
           if (placed == 5) {
             die();
           }
         };
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty library, so nothing from an earlier row counts.
    std::filesystem::remove_all(library_);
    ChangeOptions options;
    BeforePlacement before;
    row.arrange(options, before);
    applyAndDie(set, options, before);

    // Opening does the recovery: it must finish or undo the cut-off set before the checks below.
    open();

    // Every row that got past staging expects the whole set, even the one that died before placing
    // anything: once staging is done, opening finishes the set rather than discarding it.
    if (row.whole) {
      EXPECT_THAT(libraryTreeOf(library_),
                  ElementsAre("2019-07-04/", "2019-07-04/IMG_0.JPG", "2019-07-04/IMG_0.MOV",
                              "2020-01-01/", "2020-01-01/IMG_1.JPG", "2020-01-01/IMG_1.MOV",
                              "2021-06-30/", "2021-06-30/IMG_2.JPG", "2021-06-30/IMG_2.MOV"));
      // Comparing the bytes of the last movie shows that a file placed during recovery is whole.
      EXPECT_EQ(readFile(library_ / "2021-06-30" / "IMG_2.MOV"), readFile(set[2].video));
    } else {
      // The day folders made on the way may stay, empty.
      EXPECT_THAT(libraryTreeOf(library_), ::testing::Each(::testing::EndsWith("/")));
    }
    // Neither outcome may leave staging behind.
    EXPECT_THAT(testing::leftoversIn(library_), IsEmpty());
    // The catalogue agrees with the files: what is there is known, what is not is not.
    auto assets = testing::addTaken(library_, set);
    for (std::size_t i = 0; i < set.size(); ++i) {
      std::string stem = "IMG_" + std::to_string(i);
      EXPECT_EQ(assets[i],
                row.whole ? kept(library_ / kDays[i], stem) : added(library_ / kDays[i], stem));
    }
  }
}

TEST_F(LibraryOpeningTest, AMissingOrDamagedCatalogueIsRebuiltFromTheFiles) {
  struct Row {
    const char* name;
    std::function<void(const FileLocation& catalogue)> spoil;
  };
  const Row rows[] = {
      {"missing",
       [](const FileLocation& catalogue) {
         // The -wal and -shm files are SQLite's write-ahead log and its index; removing them along
         // with the catalogue leaves nothing of it.
         std::filesystem::remove(catalogue);
         std::filesystem::remove(catalogue.native() + "-wal");
         std::filesystem::remove(catalogue.native() + "-shm");
       }},
      {"not a database",
       [](const FileLocation& catalogue) {
         std::filesystem::remove(catalogue.native() + "-wal");
         std::filesystem::remove(catalogue.native() + "-shm");
         // 8192 bytes of 'x' do not start like a SQLite file. The sidecars are removed so only the
         // main file is judged.
         writeFile(catalogue, std::string(8192, 'x'));
       }},
      {"damaged past its first page",
       [](const FileLocation& catalogue) {
         std::string bytes = readFile(catalogue);
         ASSERT_GT(bytes.size(), 4096u);
         // Keeps the first 4096 bytes and overwrites the rest with one repeated byte, so the file
         // still starts like a database while its later pages are spoiled. The ASSERT makes sure
         // there is more than one page to spoil.
         std::fill(bytes.begin() + 4096, bytes.end(), '\xA5');
         writeFile(catalogue, bytes);
       }},
      {"another program's database",
       [](const FileLocation& catalogue) {
         std::filesystem::remove(catalogue);
         // A valid SQLite database with an unrelated table, which the library must not take for
         // its catalogue.
         sqlite::Connection other(catalogue, {});
         other.execute("CREATE TABLE notes (text TEXT)");
         other.execute("INSERT INTO notes VALUES ('mine')");
       }},
      {"another program's mark",
       [](const FileLocation& catalogue) {
         sqlite::Connection other(catalogue, {});
         // Stamps a different application_id into the real catalogue and leaves its tables as they
         // are.
         other.execute("PRAGMA application_id = 1234");
       }},
  };
  auto set = std::vector{writePair(in_, "IMG_1", "photo 1", "movie 1"),
                         writePair(in_, "IMG_2", "photo 2", "movie 2")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(library_);
    // The catalogue folder lies outside the library (see
    // TheCatalogueAndTheStagingStayOutOfTheLibrary), so each row clears it separately.
    std::filesystem::remove_all(Catalogue::folderIn(library_));
    applySet(library_, "day", set);
    // A photo without its movie, put there by hand, is not a Live Photo.
    writeFile(library_ / "day" / "lonely.jpg", "lonely");
    // The catalogue is spoiled only after the set is placed, so the files hold two Live Photos
    // that the rebuild must find.
    row.spoil(Catalogue::folderIn(library_) / "catalogue.sqlite");

    open();

    // Applying the same pairs to another folder reports both kept in "day": the rebuild catalogued
    // the files by their content, so nothing is copied again.
    EXPECT_THAT(applySet(library_, "other day", set),
                ElementsAre(kept(library_ / "day", "IMG_1"), kept(library_ / "day", "IMG_2")));
    // What was there is kept beside the new catalogue, unless there was nothing.
    std::size_t setAside = 0;
    // Counts the set-aside catalogue files in the work folder by their name prefix.
    for (const auto& entry : std::filesystem::directory_iterator(Catalogue::folderIn(library_))) {
      setAside += entry.path().filename().native().starts_with("catalogue-set-aside-") ? 1 : 0;
    }
    // A missing catalogue leaves nothing to set aside; every other row must set exactly one file
    // aside.
    EXPECT_EQ(setAside, row.name == std::string("missing") ? 0u : 1u);
    // The hand-placed lonely.jpg is no Live Photo but still holds the stem "lonely", so a new pair
    // of that name becomes "lonely (2)".
    EXPECT_THAT(applySet(library_, "day", {writePair(in_ / "x", "lonely", "new", "new")}),
                ElementsAre(added(library_ / "day", "lonely (2)")));
  }
}

TEST_F(LibraryOpeningTest, ACatalogueOfALaterVersionIsRefusedAndLeftAlone) {
  applySet(library_, "day", {writePair(in_, "IMG_1", "photo", "movie")});
  FileLocation file = Catalogue::fileIn(library_);
  {
    sqlite::Connection later(file, {});
    // Marks the catalogue as written by version kCatalogueVersion + 1. The connection closes at
    // the end of the block, so the change is on disk before the file is read.
    later.execute("PRAGMA user_version = " + std::to_string(kCatalogueVersion + 1));
  }
  std::string before = readFile(file);

  try {
    open();
    // open() must throw; returning at all fails the test.
    ADD_FAILURE() << "a later catalogue was opened";
  } catch (const Error& error) {
    // The message must name the catalogue's path in quotes and carry the given version text.
    EXPECT_THAT(error.what(), ::testing::HasSubstr(inQuotes(file.native())));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("更新版本"));
  }

  // Refusing leaves the file byte for byte as it was, and leaves no staging behind.
  EXPECT_EQ(readFile(file), before);
  EXPECT_THAT(testing::leftoversIn(library_), IsEmpty());
}

TEST_F(LibraryOpeningTest, ACatalogueFileThatIsALinkIsNeverWrittenThrough) {
  // Each of the catalogue's files in turn is a link to a file outside the library: the link is
  // put aside or dropped, never followed, and the catalogue is what the files say.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(std::string("catalogue.sqlite") + suffix);
    std::filesystem::remove_all(library_);
    std::filesystem::remove_all(temporary_.path() / "outside");
    applySet(library_, "day", {writePair(in_, "IMG_1", "photo", "movie")});
    FileLocation target = temporary_.path() / "outside" / "target";
    writeFile(target, "someone else's file");
    // The link takes the place of the catalogue or of one of its sidecars. The name is removed
    // first because create_symlink fails if it already exists; removing a sidecar that is not
    // there just returns false.
    FileLocation link = Catalogue::fileIn(library_).native() + suffix;
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);

    open();
    // IMG_1 kept and IMG_2 added shows that, after opening, the catalogue matches the files
    // whichever of the three was a link.
    EXPECT_THAT(applySet(library_, "day",
                         {writePair(in_, "IMG_1", "photo", "movie"),
                          writePair(in_ / "b", "IMG_2", "photo 2", "movie 2")}),
                ElementsAre(kept(library_ / "day", "IMG_1"), added(library_ / "day", "IMG_2")));

    // The target keeps its bytes and gets no new file beside it, so nothing was written through
    // the link; the link itself has been replaced.
    EXPECT_EQ(readFile(target), "someone else's file");
    EXPECT_THAT(testing::treeOf(temporary_.path() / "outside"), ElementsAre("target"));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
  }
}

TEST_F(LibraryOpeningTest, ACatalogueOfTheFirstVersionIsBroughtUpToDateWithItsRows) {
  // The first version's catalogue, as it wrote it, knowing a Live Photo whose stem is numbered.
  writeFile(library_ / "day" / "IMG_1 (2).JPG", "photo");
  writeFile(library_ / "day" / "IMG_1 (2).MOV", "movie");
  std::filesystem::create_directories(Catalogue::folderIn(library_));
  {
    sqlite::Connection first(Catalogue::fileIn(library_), {});
    first.execute(
        "CREATE TABLE change_sets (id INTEGER PRIMARY KEY, staging BLOB NOT NULL,"
        " state INTEGER NOT NULL)");
    first.execute(
        "CREATE TABLE live_photos (id INTEGER PRIMARY KEY, folder BLOB NOT NULL,"
        " stem BLOB NOT NULL, stem_key BLOB NOT NULL, photo_name BLOB NOT NULL,"
        " video_name BLOB NOT NULL, photo_size INTEGER NOT NULL, video_size INTEGER NOT NULL,"
        " content_identifier TEXT, digest BLOB NOT NULL, added_at INTEGER NOT NULL,"
        " change_set INTEGER REFERENCES change_sets(id), staged_photo BLOB, staged_video BLOB,"
        " photo_inode INTEGER NOT NULL DEFAULT 0, video_inode INTEGER NOT NULL DEFAULT 0,"
        " UNIQUE (folder, stem_key))");
    first.execute(
        "CREATE INDEX live_photos_by_content ON live_photos (photo_size, video_size, digest)");
    // Version 1 is what opening reads to find that the catalogue needs bringing up to date.
    first.execute("PRAGMA user_version = 1");
    // The digest takes the photo's 5 bytes, then the movie's 5, matching photo_size and video_size
    // of 5. IMG_1 (2) coming back kept below shows this agrees with how the library digests a
    // pair.
    ContentDigest digest;
    digest.add("photo", 5);
    digest.add("movie", 5);
    // stem_key holds the lowercased stem, so with UNIQUE (folder, stem_key) two stems in one
    // folder cannot differ only by case.
    first
        .prepare(
            "INSERT INTO live_photos (folder, stem, stem_key, photo_name, video_name,"
            " photo_size, video_size, digest, added_at) VALUES (?, ?, ?, ?, ?, 5, 5, ?, 1)")
        .bindBlob(1, "day")
        .bindBlob(2, "IMG_1 (2)")
        .bindBlob(3, "img_1 (2)")
        .bindBlob(4, "IMG_1 (2).JPG")
        .bindBlob(5, "IMG_1 (2).MOV")
        .bindBlob(6, digest.value())
        .run();
  }

  // applySet opens the library, which upgrades the catalogue. All three pairs are named IMG_1. The
  // first has the catalogued content and is kept at IMG_1 (2). The second takes the free plain
  // stem IMG_1. The third finds both taken and gets IMG_1 (3), so the upgraded row still holds its
  // numbered stem.
  auto assets = applySet(library_, "day",
                         {writePair(in_ / "a", "IMG_1", "photo", "movie"),
                          writePair(in_ / "b", "IMG_1", "other photo", "other movie"),
                          writePair(in_ / "c", "IMG_1", "third photo", "third movie")});

  EXPECT_THAT(assets,
              ElementsAre(kept(library_ / "day", "IMG_1 (2)"), added(library_ / "day", "IMG_1"),
                          added(library_ / "day", "IMG_1 (3)")));
  // Reads user_version straight from SQLite after applySet has returned.
  sqlite::Connection upgraded(Catalogue::fileIn(library_), {});
  sqlite::Statement version = upgraded.prepare("PRAGMA user_version");
  ASSERT_TRUE(version.step());
  EXPECT_EQ(version.int64(0), kCatalogueVersion);
}

TEST_F(LibraryOpeningTest, RowsWhoseFilesAreGoneAreDroppedAndTheirStemsFreed) {
  auto pair = writePair(in_, "IMG_1", "photo", "movie");
  applySet(library_, "day", {pair});
  // Removing both halves by hand leaves a row that names files no longer there.
  std::filesystem::remove(library_ / "day" / "IMG_1.JPG");
  std::filesystem::remove(library_ / "day" / "IMG_1.MOV");

  open();

  // Opening dropped that row: the same pair is added again under its plain stem, neither kept nor
  // moved to "IMG_1 (2)".
  EXPECT_THAT(applySet(library_, "day", {pair}), ElementsAre(added(library_ / "day", "IMG_1")));
}

TEST_F(LibraryOpeningTest, StagingFoldersNobodyHoldsGoThoseOfLiveWritersStay) {
  applySet(library_, "day", {writePair(in_, "IMG_1", "photo", "movie")});
  FileLocation hidden = Catalogue::folderIn(library_);
  // Three staging folders: one in the work folder that nobody holds, one in the library itself
  // where an earlier version put them, and one this test locks as a live writer would.
  writeFile(hidden / "staging-dead" / "0", "left by a writer that died");
  writeFile(library_ / ".staging-old" / "0", "left by an earlier version");
  writeFile(hidden / "staging-alive" / "0", "being written");
  int alive = ::open((hidden / "staging-alive").c_str(), O_RDONLY | O_DIRECTORY);
  // flock locks belong to the open file description, so any lock the library takes on its own
  // descriptor conflicts with this one, even within the same process.
  ASSERT_EQ(::flock(alive, LOCK_EX), 0);

  open();

  // Only the locked folder remains; leftoversIn names the work folder "work".
  EXPECT_THAT(testing::leftoversIn(library_),
              ElementsAre("work/staging-alive/", "work/staging-alive/0"));
  ::close(alive);
}

TEST_F(LibraryOpeningTest, TheCatalogueAndTheStagingStayOutOfTheLibrary) {
  applySet(library_, "day", {writePair(in_, "IMG_1", "photo", "movie")});

  // The library holds only the day folder and its pair.
  EXPECT_THAT(testing::treeOf(library_), ElementsAre("day/", "day/IMG_1.JPG", "day/IMG_1.MOV"));
  FileLocation work = Catalogue::folderIn(library_);
  EXPECT_TRUE(std::filesystem::exists(work / "catalogue.sqlite"));
  // The work folder keeps a note of the library's path, ending in a newline.
  EXPECT_EQ(readFile(work / "library"), library_.native() + "\n");
  struct stat status {};
  ASSERT_EQ(::stat(work.c_str(), &status), 0);
  // Permission bits 0700: only the owner may read, write or enter the work folder.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A library of an earlier version, which kept its catalogue and staging folders in the library:
// `earlier` is what that version left, copied back into place.
class EarlierCatalogueTest : public LibraryOpeningTest {
 protected:
  // Writes a library the way the earlier version did: the catalogue in ".pairwell".
  void writeEarlierLibrary() {
    // Two separate sets, so the earlier catalogue holds rows from two imports.
    applySet(library_, "day", {writePair(in_, "IMG_1", "photo 1", "movie 1")});
    applySet(library_, "day", {writePair(in_, "IMG_2", "photo 2", "movie 2")});
    FileLocation work = Catalogue::folderIn(library_);
    std::filesystem::remove(work / "library");  // the earlier version wrote no such note
    // Moving the whole work folder into the library as ".pairwell" recreates the earlier layout,
    // catalogue and all.
    std::filesystem::rename(work, library_ / ".pairwell");
  }
};

TEST_F(EarlierCatalogueTest, ThisComputersIsTakenOverOnceWithWhatItWasDoing) {
  writeEarlierLibrary();
  // A writer that died while placing, with its staging folder where that version kept them.
  writeFile(library_ / ".pairwell" / "staging-dead" / "0", "left by a writer that died");
  // A set-aside catalogue, which the takeover must carry to the new work folder with its bytes
  // intact.
  writeFile(library_ / ".pairwell" / "catalogue-set-aside-20261201-100000.sqlite", "kept");

  open();

  // Only the Live Photos remain in the library: the takeover moved the earlier work folder, dead
  // staging included, out of it.
  EXPECT_THAT(testing::treeOf(library_), ElementsAre("day/", "day/IMG_1.JPG", "day/IMG_1.MOV",
                                                     "day/IMG_2.JPG", "day/IMG_2.MOV"));
  FileLocation work = Catalogue::folderIn(library_);
  EXPECT_EQ(readFile(work / "catalogue-set-aside-20261201-100000.sqlite"), "kept");
  // The catalogue came along: the Live Photos are known without reading their files again.
  std::filesystem::remove(library_ / "day" / "IMG_2.MOV");
  writeFile(library_ / "day" / "IMG_2.MOV", "movie 2");
  // Both are kept, IMG_2 included after its movie was written anew: the catalogue that was taken
  // over still matches the pairs.
  EXPECT_THAT(applySet(library_, "day",
                       {writePair(in_ / "again", "IMG_1", "photo 1", "movie 1"),
                        writePair(in_ / "again", "IMG_2", "photo 2", "movie 2")}),
              ElementsAre(kept(library_ / "day", "IMG_1"), kept(library_ / "day", "IMG_2")));
}

TEST_F(EarlierCatalogueTest, AnotherComputersIsLeftAloneAndTheFilesAreCatalogued) {
  writeEarlierLibrary();
  // Carried over by a sync engine: it knew the library folder by another inode.
  {
    sqlite::Connection earlier(library_ / ".pairwell" / "catalogue.sqlite", {});
    // Shifts the stored inode of the library's own folder row ('.') by one, so the catalogue no
    // longer matches this library folder. The CAST is needed because the name column holds blobs,
    // and SQLite never treats a text value as equal to a blob.
    earlier.execute("UPDATE folder_states SET inode = inode + 1 WHERE name = CAST('.' AS BLOB)");
  }
  std::string before = readFile(library_ / ".pairwell" / "catalogue.sqlite");

  open();

  // The earlier catalogue stays byte for byte as it was: neither moved nor written.
  EXPECT_EQ(readFile(library_ / ".pairwell" / "catalogue.sqlite"), before);
  // Still kept: the files were catalogued anew from what they hold.
  EXPECT_THAT(applySet(library_, "day", {writePair(in_ / "again", "IMG_1", "photo 1", "movie 1")}),
              ElementsAre(kept(library_ / "day", "IMG_1")));
}

}  // namespace
}  // namespace pairwell::photos
