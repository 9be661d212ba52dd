/*
 * Tests how the catalogue is brought back in line with the library's files after changes made
 * outside an import. The cases are pairs moved or renamed by hand, halves removed or replaced,
 * files that are not Live Photos, folders read while still being filled, and the conflict copies a
 * sync engine leaves. Each test shapes the library through applySet or writeFile and then changes
 * files directly. It checks either what the next applySet reports (kept where the files are now,
 * or added under a free stem) or, through livePhotosIn, which halves the catalogue pairs after
 * opening.
 */
#include "library/store/library_reconciliation.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "library/store/change_set_helpers.h"
#include "library/store/library_opening.h"

namespace pairwell::photos {
namespace {

using testing::added;
using testing::applySet;
using ::testing::ElementsAre;
using testing::kept;
using testing::libraryTreeOf;
using testing::readFile;
using testing::SourcePair;
using testing::writeFile;
using testing::writePair;

namespace fs = std::filesystem;

// Adds nothing to LibraryStoreTest; the tests use its library_ and in_.
class LibraryReconciliationTest : public testing::LibraryStoreTest {};

TEST_F(LibraryReconciliationTest, LivePhotosMovedByHandAreFoundWhereTheyAreNow) {
  // What the user did to the library between two imports of the same pairs, and what the second
  // import makes of IMG_1 and of IMG_2.
  struct Row {
    // Each row has a label, the edit made between two imports, the expected placements of IMG_1
    // and IMG_2, and the library tree after the second import.
    const char* name;
    std::function<void(const FileLocation& library)> edit;
    photos::Placement first;
    photos::Placement second;
    std::vector<std::string> tree;
  };
  FileLocation day = library_ / "2026-12-17";
  // Creates the target's parent first, since rename fails when the destination folder does not
  // exist.
  auto move = [](const FileLocation& from, const FileLocation& to) {
    fs::create_directories(to.parent_path());
    fs::rename(from, to);
  };
  const Row rows[] = {
      {"day folder renamed",
       [](const FileLocation& library) {
         fs::rename(library / "2026-12-17", library / "2026-01-01");
       },
       kept(library_ / "2026-01-01", "IMG_1"),
       kept(library_ / "2026-01-01", "IMG_2"),
       {"2026-01-01/", "2026-01-01/IMG_1.JPG", "2026-01-01/IMG_1.MOV", "2026-01-01/IMG_2.JPG",
        "2026-01-01/IMG_2.MOV"}},
      {"pair renamed",
       [](const FileLocation& library) {
         // Both halves get the same new stem, so they still form one Live Photo and are found as
         // kept under Beach.
         fs::rename(library / "2026-12-17/IMG_1.JPG", library / "2026-12-17/Beach.JPG");
         fs::rename(library / "2026-12-17/IMG_1.MOV", library / "2026-12-17/Beach.MOV");
       },
       kept(day, "Beach"),
       kept(day, "IMG_2"),
       {"2026-12-17/", "2026-12-17/Beach.JPG", "2026-12-17/Beach.MOV", "2026-12-17/IMG_2.JPG",
        "2026-12-17/IMG_2.MOV"}},
      {"pair moved to a new folder",
       [&move](const FileLocation& library) {
         move(library / "2026-12-17/IMG_2.JPG", library / "Trip/IMG_2.JPG");
         move(library / "2026-12-17/IMG_2.MOV", library / "Trip/IMG_2.MOV");
       },
       kept(day, "IMG_1"),
       kept(library_ / "Trip", "IMG_2"),
       {"2026-12-17/", "2026-12-17/IMG_1.JPG", "2026-12-17/IMG_1.MOV", "Trip/", "Trip/IMG_2.JPG",
        "Trip/IMG_2.MOV"}},
      {"a half removed: the rest stays and keeps its stem",
       [](const FileLocation& library) { fs::remove(library / "2026-12-17/IMG_1.MOV"); },
       added(day, "IMG_1 (2)"),
       kept(day, "IMG_2"),
       {"2026-12-17/", "2026-12-17/IMG_1 (2).JPG", "2026-12-17/IMG_1 (2).MOV",
        "2026-12-17/IMG_1.JPG", "2026-12-17/IMG_2.JPG", "2026-12-17/IMG_2.MOV"}},
      {"halves that no longer share a stem",
       [](const FileLocation& library) {
         // IMG_2.JPG and Other.MOV no longer share a stem, so neither is a Live Photo. The second
         // import adds IMG_2 as IMG_2 (2), because the lone photo still holds IMG_2.
         fs::rename(library / "2026-12-17/IMG_2.MOV", library / "2026-12-17/Other.MOV");
       },
       kept(day, "IMG_1"),
       added(day, "IMG_2 (2)"),
       {"2026-12-17/", "2026-12-17/IMG_1.JPG", "2026-12-17/IMG_1.MOV", "2026-12-17/IMG_2 (2).JPG",
        "2026-12-17/IMG_2 (2).MOV", "2026-12-17/IMG_2.JPG", "2026-12-17/Other.MOV"}},
      {"a half replaced by other bytes under the same name",
       [](const FileLocation& library) {
         // Same name, other bytes: the pair no longer matches its catalogued content, so IMG_1 is
         // added again as IMG_1 (2) beside the edited pair.
         fs::remove(library / "2026-12-17/IMG_1.JPG");
         writeFile(library / "2026-12-17/IMG_1.JPG", "edited photo");
       },
       added(day, "IMG_1 (2)"),
       kept(day, "IMG_2"),
       {"2026-12-17/", "2026-12-17/IMG_1 (2).JPG", "2026-12-17/IMG_1 (2).MOV",
        "2026-12-17/IMG_1.JPG", "2026-12-17/IMG_1.MOV", "2026-12-17/IMG_2.JPG",
        "2026-12-17/IMG_2.MOV"}},
  };
  std::vector<SourcePair> pairs = {writePair(in_, "IMG_1", "photo 1", "movie 1"),
                                   writePair(in_, "IMG_2", "photo 2", "movie 2")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty library, with both pairs placed by a first import.
    fs::remove_all(library_);
    applySet(library_, "2026-12-17", pairs);
    row.edit(library_);

    // Where a half was removed, the remaining IMG_1.JPG still holds its stem, so the re-imported
    // pair becomes IMG_1 (2).
    EXPECT_THAT(applySet(library_, "2026-12-17", pairs), ElementsAre(row.first, row.second));
    EXPECT_EQ(libraryTreeOf(library_), row.tree);
    // The catalogue holds what the files hold: a third import writes nothing.
    std::vector<photos::Placement> again = applySet(library_, "2026-12-17", pairs);
    // Every pair is kept and both its files exist, so the second import left the catalogue
    // matching the files.
    for (const photos::Placement& asset : again) {
      EXPECT_EQ(asset.outcome, photos::Placement::Outcome::kept);
      EXPECT_TRUE(fs::exists(asset.photo) && fs::exists(asset.video));
    }
    EXPECT_EQ(libraryTreeOf(library_), row.tree);
  }
}

TEST_F(LibraryReconciliationTest, ALivePhotoRenamedWhileASetIsUnderWayIsFoundWhereItIsNow) {
  applySet(library_, "older", {writePair(in_ / "a", "IMG_2", "photo 2", "movie 2")});
  // The 2 MiB movie makes copying the first pair report progress.
  SourcePair first = writePair(in_ / "b", "IMG_1", "photo 1", std::string(2 << 20, 'm'));
  // "Copy" has the same bytes as the older IMG_2, so it must be found kept wherever that pair now
  // lies.
  SourcePair again = writePair(in_ / "b", "Copy", "photo 2", "movie 2");
  photos::ChangeOptions options;
  // Once the set copies its first pair, the library was opened long ago.
  options.progress = [this, renamed = false](const Progress& progress) mutable {
    if (progress.done > 0 && !renamed) {
      renamed = true;
      fs::rename(library_ / "older" / "IMG_2.JPG", library_ / "older" / "Beach.JPG");
      fs::rename(library_ / "older" / "IMG_2.MOV", library_ / "older" / "Beach.MOV");
    }
  };

  auto assets = applySet(library_, "day", {first, again}, options);

  // Kept at older/Beach rather than IMG_2: the set looks the pair up where it lies at that moment
  // and does not copy "Copy" in.
  EXPECT_THAT(assets,
              ElementsAre(added(library_ / "day", "IMG_1"), kept(library_ / "older", "Beach")));
  EXPECT_THAT(libraryTreeOf(library_), ElementsAre("day/", "day/IMG_1.JPG", "day/IMG_1.MOV",
                                                   "older/", "older/Beach.JPG", "older/Beach.MOV"));
}

TEST_F(LibraryReconciliationTest, FilesPutInADayFolderByHandTakeTheirStems) {
  applySet(library_, "day", {writePair(in_ / "a", "IMG_1", "photo 1", "movie 1")});
  // Not Live Photos: a photo alone, another kind of file, and a folder.
  writeFile(library_ / "day" / "IMG_2.jpg", "a photo alone");
  writeFile(library_ / "day" / "IMG_3.png", "not a photo the library takes");
  // A folder named IMG_4 also holds that stem.
  fs::create_directories(library_ / "day" / "IMG_4");

  auto assets = applySet(library_, "day",
                         {writePair(in_ / "b", "IMG_2", "photo 2", "movie 2"),
                          writePair(in_ / "b", "IMG_3", "photo 3", "movie 3"),
                          writePair(in_ / "b", "IMG_4", "photo 4", "movie 4")});

  // Each new pair goes to " (2)": the lowercase .jpg, the .png and the folder each hold their
  // stem, though none is a Live Photo.
  EXPECT_THAT(assets, ElementsAre(added(library_ / "day", "IMG_2 (2)"),
                                  added(library_ / "day", "IMG_3 (2)"),
                                  added(library_ / "day", "IMG_4 (2)")));
  // The hand-placed photo is left untouched.
  EXPECT_EQ(readFile(library_ / "day" / "IMG_2.jpg"), "a photo alone");
}

TEST_F(LibraryReconciliationTest, AnImportRemembersTheFoldersItChangedSoTheNextNeedNotListThem) {
  applySet(library_, "day", {writePair(in_, "IMG_1", "photo 1", "movie 1")});
  applySet(library_, "day", {writePair(in_, "IMG_2", "photo 2", "movie 2")});

  // Opens without importing, so the stored folder states are those the two imports left.
  OpenLibrary opened = openLibrary(library_, {});

  for (const char* folder : {"day", "."}) {
    SCOPED_TRACE(folder);
    // For "day" and the library root ".", the stored state equals the one computed now, so opening
    // needs to list neither.
    EXPECT_EQ(opened.catalogue->folderState(folder),
              currentFolderState(opened.folder.get(), folder));
  }
  // Whatever the user changes shows as a change.
  writeFile(library_ / "day" / "notes.txt", "mine");
  // Adding a file moves the day folder's current state away from the stored one.
  EXPECT_NE(opened.catalogue->folderState("day"), currentFolderState(opened.folder.get(), "day"));
}

// A day folder copied in is looked at while the copy still fills it: the movie read then is only
// part of the file. `cp -a` sets the folder's times last, and the look that follows reads the
// whole.
TEST_F(LibraryReconciliationTest, ALivePhotoReadWhileACopyFilledItIsReadAgainOnceWhole) {
  applySet(library_, "older", {writePair(in_, "IMG_0", "photo 0", "movie 0")});
  // The day folder is written by hand, its movie holding only 3 bytes ("mov") of the 7 ("movie 1")
  // it will have.
  writeFile(library_ / "day" / "IMG_1.JPG", "photo 1");
  writeFile(library_ / "day" / "IMG_1.MOV", "mov");
  // Opens the library afresh on each call and returns the catalogued movie sizes in "day".
  auto videoSizes = [this] {
    OpenLibrary opened = openLibrary(library_, {});
    std::vector<std::int64_t> sizes;
    for (const Catalogue::FolderRow& row : opened.catalogue->rowsIn("day")) {
      sizes.push_back(row.videoSize);
    }
    return sizes;
  };
  // The first look catalogues the partial movie: 3 bytes.
  ASSERT_THAT(videoSizes(), ElementsAre(3));

  {
    // Appending the remaining 4 bytes makes the movie 7 bytes long, but leaves the folder's own
    // times unchanged.
    std::ofstream rest(library_ / "day" / "IMG_1.MOV", std::ios::app | std::ios::binary);
    rest << "ie 1";
  }
  // Setting the folder's write time, as cp -a does at the end of its copy, changes the folder's
  // state, so the next opening reads "day" again.
  fs::last_write_time(library_ / "day", fs::file_time_type::clock::now() - std::chrono::hours(24));

  // The second look reads the whole movie: 7 bytes.
  EXPECT_THAT(videoSizes(), ElementsAre(7));
}

// The Live Photos the catalogue holds in the day folder "day" once the library is opened, each as
// "photo + movie", in name order.
std::vector<std::string> livePhotosIn(const FileLocation& library) {
  // Opening reconciles the library before rowsIn is read.
  OpenLibrary opened = openLibrary(library, {});
  std::vector<std::string> found;
  for (const Catalogue::FolderRow& row : opened.catalogue->rowsIn("day")) {
    found.push_back(row.photoName + " + " + row.videoName);
  }
  // Sorting gives a fixed order to compare against, whatever order rowsIn returns.
  std::sort(found.begin(), found.end());
  return found;
}

// Halves two computers wrote under one name, as a sync engine leaves them once both computers
// have heard of both: the copy it kept under the name, and its conflict copy of the other.
TEST_F(LibraryReconciliationTest, ConflictCopiesArePairedWithTheirOwnHalves) {
  // A's halves carry one identifier, B's another: ".JPG" and ".MOV" of the same letter belong
  // together.
  constexpr const char* a = "AAAAAAAA-0000-4000-8000-000000000001";
  constexpr const char* b = "BBBBBBBB-0000-4000-8000-000000000002";
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, identifier ("" for none)
    std::vector<std::string> livePhotos;
  };
  // The rows cover halves that share a stem, crossed halves paired by identifier across names,
  // pairing by stem when there are no identifiers, halves with different identifiers under one
  // stem left apart, transfer temp files ignored, and names that only resemble conflict copies
  // kept apart.
  const Row rows[] = {
      {"Syncthing, each computer's halves under one stem",
       {{"IMG_1.JPG", a},
        {"IMG_1.MOV", a},
        {"IMG_1.sync-conflict-20261217-101500-BBBBBB7.JPG", b},
        {"IMG_1.sync-conflict-20261217-101500-BBBBBB7.MOV", b}},
       {"IMG_1.JPG + IMG_1.MOV",
        "IMG_1.sync-conflict-20261217-101500-BBBBBB7.JPG + "
        "IMG_1.sync-conflict-20261217-101500-BBBBBB7.MOV"}},
      {"Syncthing, the photo kept from one computer and the movie from the other",
       {{"IMG_1.JPG", a},
        {"IMG_1.MOV", b},
        {"IMG_1.sync-conflict-20261217-101500-BBBBBB7.JPG", b},
        {"IMG_1.sync-conflict-20261217-101501-AAAAAA7.MOV", a}},
       {"IMG_1.JPG + IMG_1.sync-conflict-20261217-101501-AAAAAA7.MOV",
        "IMG_1.sync-conflict-20261217-101500-BBBBBB7.JPG + IMG_1.MOV"}},
      {"Nextcloud, crossed",
       {{"IMG_1.JPG", a},
        {"IMG_1.MOV", b},
        {"IMG_1 (conflicted copy 2026-12-17 101500).JPG", b},
        {"IMG_1 (conflicted copy 2026-12-17 101501).MOV", a}},
       {"IMG_1 (conflicted copy 2026-12-17 101500).JPG + IMG_1.MOV",
        "IMG_1.JPG + IMG_1 (conflicted copy 2026-12-17 101501).MOV"}},
      {"a copy of a copy",
       {{"IMG_1.JPG", a},
        {"IMG_1.MOV", b},
        {"IMG_1.sync-conflict-20261217-101500-AAAAAA7.sync-conflict-20261217-101600-BBBBBB7.MOV",
         a},
        {"IMG_1_conflict-20261217-101500.JPG", b}},
       {"IMG_1.JPG + "
        "IMG_1.sync-conflict-20261217-101500-AAAAAA7.sync-conflict-20261217-101600-BBBBBB7.MOV",
        "IMG_1_conflict-20261217-101500.JPG + IMG_1.MOV"}},
      {"without identifiers, by stem",
       {{"IMG_1.JPG", ""},
        {"IMG_1.MOV", ""},
        {"IMG_1.sync-conflict-20261217-101500-BBBBBB7.JPG", ""},
        {"IMG_1.sync-conflict-20261217-101500-BBBBBB7.MOV", ""}},
       {"IMG_1.JPG + IMG_1.MOV",
        "IMG_1.sync-conflict-20261217-101500-BBBBBB7.JPG + "
        "IMG_1.sync-conflict-20261217-101500-BBBBBB7.MOV"}},
      {"one half of each computer's: not yet a Live Photo",
       {{"IMG_1.JPG", a}, {"IMG_1.MOV", b}},
       {}},
      {"a photo with its movie still on its way",
       {{"IMG_1.JPG", a}, {".syncthing.IMG_1.MOV.tmp", a}, {"~syncthing~IMG_1.MOV.tmp", a}},
       {}},
      {"a lone conflict copy with its partner",
       {{"IMG_1.JPG", a}, {"IMG_1.sync-conflict-20261217-101500-BBBBBB7.MOV", a}},
       {"IMG_1.JPG + IMG_1.sync-conflict-20261217-101500-BBBBBB7.MOV"}},
      {"names that only look like conflict copies stay apart",
       {{"IMG_1.sync-conflict-2026-BBBBBB7.JPG", a}, {"IMG_1.MOV", a}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(library_);
    // The catalogue folder is cleared too, so each row's pairing comes from a fresh look at the
    // files.
    fs::remove_all(Catalogue::folderIn(library_));
    for (const auto& [name, identifier] : row.files) {
      // Each file's bytes hold its name and its identifier: contents all differ, while halves from
      // the same computer share the identifier text.
      writeFile(library_ / "day" / name, "half " + name + " " + identifier);
    }
    EXPECT_EQ(livePhotosIn(library_), row.livePhotos);
  }
}

// The same conflict as it comes about on the computer whose halves lose their names, one file
// event at a time: at no step are halves of different Live Photos taken for one.
TEST_F(LibraryReconciliationTest, AConflictArrivingStepByStepNeverMixesHalves) {
  constexpr const char* a = "AAAAAAAA-0000-4000-8000-000000000001";
  constexpr const char* b = "BBBBBBBB-0000-4000-8000-000000000002";
  FileLocation day = library_ / "day";
  // Both halves start as B's under the plain names, so they form one Live Photo.
  writeFile(day / "IMG_1.JPG", std::string("B's photo ") + b);
  writeFile(day / "IMG_1.MOV", std::string("B's movie ") + b);
  ASSERT_THAT(livePhotosIn(library_), ElementsAre("IMG_1.JPG + IMG_1.MOV"));

  const std::string copy = "IMG_1.sync-conflict-20261217-101500-BBBBBB7.";
  // B's movie is set aside, and A's arrives in its place.
  fs::rename(day / "IMG_1.MOV", day / (copy + "MOV"));
  EXPECT_THAT(livePhotosIn(library_), ElementsAre("IMG_1.JPG + " + copy + "MOV"));
  // A's movie arrives as a temp file and then takes the plain name. It shares IMG_1's stem with
  // B's photo but not its identifier, so B's pairing stands.
  writeFile(day / ".syncthing.IMG_1.MOV.tmp", std::string("A's movie ") + a);
  fs::rename(day / ".syncthing.IMG_1.MOV.tmp", day / "IMG_1.MOV");
  EXPECT_THAT(livePhotosIn(library_), ElementsAre("IMG_1.JPG + " + copy + "MOV"));
  // Then the photos.
  fs::rename(day / "IMG_1.JPG", day / (copy + "JPG"));
  EXPECT_THAT(livePhotosIn(library_), ElementsAre(copy + "JPG + " + copy + "MOV"));
  // A's photo arrives, and A's halves pair under IMG_1 beside B's.
  writeFile(day / "IMG_1.JPG", std::string("A's photo ") + a);
  EXPECT_THAT(livePhotosIn(library_),
              ElementsAre("IMG_1.JPG + IMG_1.MOV", copy + "JPG + " + copy + "MOV"));
}

}  // namespace
}  // namespace pairwell::photos
