/*
 * Tests CatalogueReader on libraries built on disk through the change-set helpers. Each test files
 * Live Photos with applySet, opens a reader and checks what it lists and in what order. It also
 * checks how the reader treats catalogues it cannot read, and how it follows changes made by
 * writers such as openLibrary and listLibrary. A reader comes back null where there is nothing it
 * may read, but a catalogue of a later version throws the same error a writer gives.
 */
#include "library/store/catalogue_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "library/store/change_set_helpers.h"
#include "library/store/library_listing.h"
#include "library/store/library_opening.h"

namespace pairwell::photos {
namespace {

using testing::applySet;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::writePair;

// Keeps the items' order, as "folder/photoName".
std::vector<std::string> photoNames(const std::vector<LibraryItem>& items) {
  std::vector<std::string> names;
  for (const LibraryItem& item : items) {
    names.push_back(item.folder + "/" + item.photoName);
  }
  return names;
}

class CatalogueReaderTest : public testing::LibraryStoreTest {
 protected:
  // Gives each pair bytes unique to its day and name. It files them under `day`, which for a date
  // also sets the photo's time to noon on that day.
  void add(const std::string& day, const std::string& name) {
    applySet(library_, day, {writePair(in_, name, "photo " + day + name, "movie " + day + name)});
  }
};

// Neither a missing library nor an empty folder yields a reader, and trying creates nothing inside
// the library.
TEST_F(CatalogueReaderTest, ALibraryWithoutCatalogueHasNoReaderAndGetsNone) {
  EXPECT_EQ(CatalogueReader::open(library_), nullptr);
  std::filesystem::create_directories(library_);
  EXPECT_EQ(CatalogueReader::open(library_), nullptr);
  EXPECT_THAT(testing::treeOf(library_), IsEmpty());
}

// Newer days come first and names ascend within a day, so IMG_0001 precedes IMG_0002 on the 17th
// although it was added later.
TEST_F(CatalogueReaderTest, ListsCompleteLivePhotosNewestDayFirstByName) {
  add("2026-12-16", "IMG_0003");
  add("2026-12-17", "IMG_0002");
  add("2026-12-17", "IMG_0001");
  std::unique_ptr<CatalogueReader> reader = CatalogueReader::open(library_);
  ASSERT_NE(reader, nullptr);
  std::vector<LibraryItem> items = reader->livePhotos();
  EXPECT_THAT(photoNames(items), ElementsAre("2026-12-17/IMG_0001.JPG", "2026-12-17/IMG_0002.JPG",
                                             "2026-12-16/IMG_0003.JPG"));
  EXPECT_EQ(items.front().videoName, "IMG_0001.MOV");
  EXPECT_EQ(items.front().day, (CalendarDay{2026, 12, 17}));
  EXPECT_EQ(items.front().photoPath(library_), library_ / "2026-12-17" / "IMG_0001.JPG");
}

// Order follows the day taken, not the folder name, so the Holidays photo taken on the 15th sorts
// last. Asking for 10 of 4 returns all 4.
TEST_F(CatalogueReaderTest, TheNewestAreTheFirstInGridOrderWhateverTheirFoldersAreCalled) {
  add("2026-12-16", "IMG_0003");
  add("2026-12-17", "IMG_0002");
  add("2026-12-17", "IMG_0001");
  // Taken on the 15th, in a folder of another name (moved there by hand).
  testing::SourcePair holiday = writePair(in_, "IMG_0009", "photo 9", "movie 9");
  // Needed because "Holidays" is not a date, so applySet sets no time itself.
  testing::takeOn(holiday, {2026, 12, 15});
  applySet(library_, "Holidays", {holiday});
  std::unique_ptr<CatalogueReader> reader = CatalogueReader::open(library_);
  EXPECT_THAT(photoNames(reader->newestLivePhotos(2)),
              ElementsAre("2026-12-17/IMG_0001.JPG", "2026-12-17/IMG_0002.JPG"));
  EXPECT_THAT(photoNames(reader->newestLivePhotos(10)),
              ElementsAre("2026-12-17/IMG_0001.JPG", "2026-12-17/IMG_0002.JPG",
                          "2026-12-16/IMG_0003.JPG", "Holidays/IMG_0009.JPG"));
  EXPECT_EQ(reader->livePhotos().size(), 4u);
  EXPECT_EQ(reader->livePhotos().back().day, (CalendarDay{2026, 12, 15}));
}

// Raises user_version one above kCatalogueVersion, so the writer throws, and the reader must throw
// the same text.
TEST_F(CatalogueReaderTest, ACatalogueOfALaterVersionIsRefusedWithTheWritersWords) {
  add("2026-12-17", "IMG_0001");
  {
    sqlite::Connection later(Catalogue::fileIn(library_), {});
    later.execute("PRAGMA user_version = " + std::to_string(kCatalogueVersion + 1));
  }
  std::string writers;
  try {
    openLibrary(library_, {});
  } catch (const Error& error) {
    writers = error.what();
  }
  ASSERT_THAT(writers, ::testing::HasSubstr("更新版本"));

  // open must throw here. Reaching ADD_FAILURE means it returned instead.
  try {
    CatalogueReader::open(library_);
    ADD_FAILURE() << "a later catalogue was read";
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), writers);
  }
}

// The older catalogue has no moment columns, so days come from folder names. The reader becomes
// outdated only once listLibrary upgrades the file, and a fresh reader opened afterwards is not
// outdated.
TEST_F(CatalogueReaderTest, APreviousVersionIsReadAsItIsUntilAWriterBringsItForward) {
  add("2026-12-16", "IMG_0003");
  add("2026-12-17", "IMG_0001");
  testing::makePreviousVersion(library_);
  std::unique_ptr<CatalogueReader> reader = CatalogueReader::open(library_);
  ASSERT_NE(reader, nullptr);
  // Each on the day of its folder, as that version filed them.
  std::vector<LibraryItem> items = reader->livePhotos();
  EXPECT_THAT(photoNames(items), ElementsAre("2026-12-17/IMG_0001.JPG", "2026-12-16/IMG_0003.JPG"));
  EXPECT_EQ(items.back().day, (CalendarDay{2026, 12, 16}));
  EXPECT_EQ(reader->newestLivePhotos(1), std::vector<LibraryItem>{items.front()});
  EXPECT_FALSE(reader->outdated());

  listLibrary(library_, {});
  EXPECT_TRUE(reader->outdated());
  EXPECT_FALSE(CatalogueReader::open(library_)->outdated());
}

// Each row spoils the catalogue file so the reader returns null, while listLibrary still repairs
// it and lists the one Live Photo.
TEST_F(CatalogueReaderTest, WhatOnlyAWriterCanMendIsNotReadBeforeIt) {
  struct Row {
    const char* name;
    std::function<void(const FileLocation& catalogue)> spoil;
  };
  FileLocation outside = temporary_.path() / "outside";
  const Row rows[] = {
      {"a link to a file outside",
       [&outside](const FileLocation& catalogue) {
         std::filesystem::rename(catalogue, outside);
         std::filesystem::create_symlink(outside, catalogue);
       }},
      {"another program's database",
       [](const FileLocation& catalogue) {
         sqlite::Connection other(catalogue, {});
         other.execute("PRAGMA application_id = 1234");
       }},
      {"not a database",
       [](const FileLocation& catalogue) {
         testing::writeFile(catalogue, std::string(8192, 'x'));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each round starts from an empty library and no leftover link target.
    std::filesystem::remove_all(library_);
    std::filesystem::remove(outside);
    add("2026-12-17", "IMG_0001");
    row.spoil(Catalogue::fileIn(library_));

    EXPECT_EQ(CatalogueReader::open(library_), nullptr);
    EXPECT_THAT(listLibrary(library_, {}), ::testing::SizeIs(1)) << "the writer mends it";
  }
  // No connection may have opened the link's target as a database with its own log beside it.
  EXPECT_THAT(testing::treeOf(temporary_.path()),
              ::testing::Not(::testing::Contains("outside-wal")));
}

// The reader's own queries leave dataVersion alone. A commit through applySet's connection changes
// it, and the reader then sees both Live Photos.
TEST_F(CatalogueReaderTest, DataVersionChangesOnlyWhenAnotherConnectionCommits) {
  add("2026-12-17", "IMG_0001");
  std::unique_ptr<CatalogueReader> reader = CatalogueReader::open(library_);
  std::int64_t before = reader->dataVersion();
  reader->livePhotos();
  EXPECT_EQ(reader->dataVersion(), before);
  add("2026-12-17", "IMG_0002");
  EXPECT_NE(reader->dataVersion(), before);
  EXPECT_EQ(reader->livePhotos().size(), 2u);
}

}  // namespace
}  // namespace pairwell::photos
