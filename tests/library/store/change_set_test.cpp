/*
 * Tests how applySet writes sets of photo-and-movie source pairs into a day folder of a library.
 * It covers giving both halves one stem with a free " (n)" suffix, keeping pairs whose bytes
 * already sit anywhere in the library, linking or copying sources, reporting progress, cancelling
 * cleanly and refusing links where they are unsafe. Each test builds sources under in_ with
 * writePair, applies one or more sets, and checks the returned placements with added and kept and
 * the files listed by libraryTreeOf. Later sets in a test see what earlier sets recorded, so the
 * order of applySet calls within a test matters.
 */
#include "library/store/change_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "library/store/change_set_helpers.h"
#include "library/store/copy_session.h"

namespace pairwell::photos {
namespace {

using testing::added;
using testing::applySet;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kept;
using testing::libraryTreeOf;
using testing::readFile;
using testing::writeFile;
using testing::writePair;

// library_, in_ and temporary_ used below come from LibraryStoreTest.
class ChangeSetTest : public testing::LibraryStoreTest {};

TEST_F(ChangeSetTest, AStemTakenInAnyCaseOrWithAnyExtensionGetsTheNextSuffixForBothHalves) {
  // Another Live Photo, put there by hand: same stem, other extensions, other case.
  writeFile(library_ / "day" / "img_0001.HEIC", "other photo");
  writeFile(library_ / "day" / "IMG_0001.mov", "other movie");

  // The two pairs share a stem but not their bytes, so both are added: the first gets (2) because
  // the bare stem is blocked by the hand-placed files, and the second moves on to (3).
  auto assets = applySet(library_, "day",
                         {writePair(in_ / "a", "IMG_0001", "photo a", "movie a"),
                          writePair(in_ / "b", "IMG_0001", "photo b", "movie b")});

  EXPECT_THAT(assets, ElementsAre(added(library_ / "day", "IMG_0001 (2)"),
                                  added(library_ / "day", "IMG_0001 (3)")));
  // The listing is in byte order, so " (2)" sorts before ".mov" and uppercase before lowercase;
  // the two hand-placed files keep their names and are not touched.
  EXPECT_THAT(
      libraryTreeOf(library_),
      ElementsAre("day/", "day/IMG_0001 (2).JPG", "day/IMG_0001 (2).MOV", "day/IMG_0001 (3).JPG",
                  "day/IMG_0001 (3).MOV", "day/IMG_0001.mov", "day/img_0001.HEIC"));
  // The (3) movie holding "movie b" shows the later pair in the set got the later suffix, with its
  // halves kept together.
  EXPECT_EQ(readFile(library_ / "day" / "IMG_0001 (3).MOV"), "movie b");
}

TEST_F(ChangeSetTest, ALivePhotoAlreadyInTheLibraryOnAnyDayIsKeptNotWrittenAgain) {
  auto pair = writePair(in_, "IMG_1", "photo", "movie");
  auto other = writePair(in_, "IMG_2", "photo 2", "movie 2");
  applySet(library_, "2026-01-01", {pair});
  // Captured so the next set can be shown to write nothing at all.
  std::vector<std::string> before = libraryTreeOf(library_);

  // The same bytes under other names and places count as the same Live Photo.
  auto copy = writePair(in_ / "copy", "renamed", "photo", "movie");
  // Both the original and the renamed copy match by content the pair already stored under the
  // first day, so each placement points there and the second day folder is never created.
  auto assets = applySet(library_, "2026-02-02", {pair, copy});
  EXPECT_THAT(assets, ElementsAre(kept(library_ / "2026-01-01", "IMG_1"),
                                  kept(library_ / "2026-01-01", "IMG_1")));
  EXPECT_EQ(libraryTreeOf(library_), before);

  // Mixed with a new one, only the new one is written.
  assets = applySet(library_, "2026-02-02", {other, pair});
  // Results follow input order: other is new and lands in the second day's folder, while pair
  // still points at the first day's files.
  EXPECT_THAT(assets, ElementsAre(added(library_ / "2026-02-02", "IMG_2"),
                                  kept(library_ / "2026-01-01", "IMG_1")));
}

TEST_F(ChangeSetTest, OnlyByteForByteEqualPairsCountAsTheSame) {
  // One pair is stored first; every row then offers the same stem with bytes that differ from it.
  applySet(library_, "day", {writePair(in_ / "a", "IMG_1", "photo", "movie")});
  struct Row {
    const char* name;
    const char* photo;
    const char* video;
  };
  // The first three rows keep each half the same size as the stored one, so only comparing bytes
  // tells them apart; the last differs in size.
  const Row rows[] = {
      {"same sizes, other photo bytes", "PHOTO", "movie"},
      {"same sizes, other movie bytes", "photo", "MOVIE"},
      {"halves swapped between two pairs", "movie", "photo"},
      {"longer movie", "photo", "movie!"},
  };
  // Each row is added under the same stem, so suffixes climb: the first row becomes IMG_1 (2), the
  // fourth IMG_1 (5).
  int suffix = 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto assets =
        applySet(library_, "day", {writePair(in_ / row.name, "IMG_1", row.photo, row.video)});
    EXPECT_THAT(assets,
                ElementsAre(added(library_ / "day", "IMG_1 (" + std::to_string(suffix++) + ")")));
  }
}

TEST_F(ChangeSetTest, ARepeatWithinOneSetIsWrittenOnce) {
  auto pair = writePair(in_ / "a", "IMG_1", "photo", "movie");
  auto again = writePair(in_ / "b", "IMG_9", "photo", "movie");

  // pair appears twice and again has the same bytes under another stem, so only the first is
  // written; both repeats are kept and point at IMG_1 rather than getting IMG_9 or a suffix.
  auto assets = applySet(library_, "day", {pair, again, pair});

  EXPECT_THAT(assets, ElementsAre(added(library_ / "day", "IMG_1"), kept(library_ / "day", "IMG_1"),
                                  kept(library_ / "day", "IMG_1")));
  EXPECT_THAT(libraryTreeOf(library_), ElementsAre("day/", "day/IMG_1.JPG", "day/IMG_1.MOV"));
}

TEST_F(ChangeSetTest, NamesTooLongForTheirSuffixAreShortenedToFit) {
  // 251 bytes: with ".JPG" just fits; with " (2)" too it must lose 4 bytes, which cuts into 照.
  std::string base = std::string(245, 'x') + "照" + "yyy";
  auto first = writePair(in_ / "1", base, "p1", "m1");
  auto second = writePair(in_ / "2", base, "p2", "m2");

  auto assets = applySet(library_, "day", {first, second});

  // 245 x's, a three-byte character and "yyy" make 251 bytes; the suffix needs 4 more bytes
  // removed, so "yyy" goes and the character is dropped whole rather than split, leaving 245 x's
  // before " (2)".
  EXPECT_THAT(assets, ElementsAre(added(library_ / "day", base),
                                  added(library_ / "day", std::string(245, 'x') + " (2)")));
  // The video path returned for the shortened name really holds the second pair's movie.
  EXPECT_EQ(readFile(assets[1].video), "m2");
}

TEST_F(ChangeSetTest, UnpackedCopiesOnTheLibrarysFileSystemAreLinkedOthersCopied) {
  auto privateCopy = writePair(in_ / "private", "IMG_1", "photo 1", "movie 1");
  // Only pairs marked unpacked may be linked; the photo is made owner-only so the mode check below
  // can see it changed.
  privateCopy.unpacked = Unpacked::yes;
  ::chmod(privateCopy.photo.c_str(), 0600);
  // users is not marked unpacked, so it must be copied even on the same file system.
  auto users = writePair(in_ / "mine", "IMG_2", "photo 2", "movie 2");
  // A link planted among private copies must not bring in the file it points to.
  auto planted = writePair(in_ / "private", "IMG_3", "photo 3", "movie 3");
  std::filesystem::remove(planted.photo);
  std::filesystem::create_symlink(users.photo, planted.photo);
  planted.unpacked = Unpacked::yes;

  auto assets = applySet(library_, "day", {privateCopy, users, planted});

  // Equal inodes mean the library files are hard links to the unpacked copy, not new files.
  EXPECT_EQ(testing::inodeOf(assets[0].photo), testing::inodeOf(privateCopy.photo));
  EXPECT_EQ(testing::inodeOf(assets[0].video), testing::inodeOf(privateCopy.video));
  struct stat status {};
  ::stat(assets[0].photo.c_str(), &status);
  // A hard link shares its mode with the source, so the 0600 set above must have been changed to
  // newFileMode().
  EXPECT_EQ(status.st_mode & 07777, newFileMode());
  EXPECT_NE(testing::inodeOf(assets[1].photo), testing::inodeOf(users.photo));
  // The planted pair gets its own file: same bytes as the link's target, but another inode.
  EXPECT_NE(testing::inodeOf(assets[2].photo), testing::inodeOf(users.photo));
  EXPECT_EQ(readFile(assets[2].photo), "photo 2");
  // The file the link pointed to is left as it was.
  EXPECT_EQ(readFile(users.photo), "photo 2");
}

TEST_F(ChangeSetTest, ProgressCountsEveryByteUpToTheTotal) {
  std::vector<Progress> reports;
  ChangeOptions options;
  options.progress = [&reports](const Progress& progress) { reports.push_back(progress); };
  // 3 << 20 is 3,145,728 bytes; with the 5 bytes of "photo" the expected final total is 3,145,733.
  std::string movie(3 << 20, 'm');

  applySet(library_, "day", {writePair(in_, "IMG_1", "photo", movie)}, options);

  ASSERT_FALSE(reports.empty());
  // The last report is the writing step with done equal to total.
  EXPECT_EQ(reports.back(), (Progress{ProgressStep::writing, movie.size() + 5, movie.size() + 5}));
  // done never goes backwards from one report to the next.
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_LE(reports[i - 1].done, reports[i].done);
  }
}

TEST_F(ChangeSetTest, ACancelledSetLeavesNothingBehind) {
  std::string movie(3 << 20, 'm');
  auto pairs =
      std::vector{writePair(in_, "IMG_1", "photo", movie), writePair(in_, "IMG_2", "p", "m")};
  // One run cancels before any work starts; the other cancels at the first report with bytes done,
  // while the movie is still being copied.
  for (bool cancelFirst : {true, false}) {
    SCOPED_TRACE(cancelFirst ? "cancelled before" : "cancelled midway through a movie");
    auto cancellation = std::make_shared<Cancellation>();
    ChangeOptions options;
    options.cancellation = cancellation;
    if (cancelFirst) {
      cancellation->request();
    } else {
      // Requests cancellation as soon as any bytes are reported done; the copy in progress must
      // then stop and throw Cancelled.
      options.progress = [cancellation](const Progress& progress) {
        if (progress.done > 0) {
          cancellation->request();
        }
      };
    }

    EXPECT_THROW(applySet(library_, "day", pairs, options), Cancelled);

    EXPECT_THAT(libraryTreeOf(library_), IsEmpty());
    // Neither placed files nor anything leftoversIn finds may remain after either kind of
    // cancellation.
    EXPECT_THAT(testing::leftoversIn(library_), IsEmpty());
  }
  // Nothing of the cancelled sets was recorded either.
  EXPECT_THAT(applySet(library_, "day", pairs),
              ElementsAre(added(library_ / "day", "IMG_1"), added(library_ / "day", "IMG_2")));
}

TEST_F(ChangeSetTest, ADayFolderThatIsALinkIsRefusedAndNothingLandsWhereItLeads) {
  FileLocation elsewhere = temporary_.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(library_);
  // The day folder is a directory link pointing outside the library.
  std::filesystem::create_directory_symlink(elsewhere, library_ / "day");

  try {
    applySet(library_, "day", {writePair(in_, "IMG_1", "photo", "movie")});
    ADD_FAILURE() << "a linked day folder was written through";
  } catch (const Error& error) {
    // The error carries ELOOP as its system error and names the day folder as inQuotes formats it.
    EXPECT_EQ(error.systemError(), ELOOP);
    EXPECT_THAT(error.what(), ::testing::HasSubstr(inQuotes((library_ / "day").native())));
  }

  // Nothing, not even a staged file, was written through the link.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  EXPECT_THAT(testing::leftoversIn(library_), IsEmpty());
}

TEST_F(ChangeSetTest, ASourceSwappedForALinkAfterTheListingFailsTheSetAndNothingIsWritten) {
  FileLocation secret = temporary_.path() / "private" / "secret.JPG";
  writeFile(secret, "someone's secret");
  auto first = writePair(in_, "IMG_1", "photo 1", "movie 1");
  auto second = writePair(in_ / "sub", "IMG_2", "photo 2", "movie 2");
  // Both pairs are declared as listed from in_, though second lives in in_/sub.
  first.listedIn = second.listedIn = in_;
  std::filesystem::remove(second.photo);
  // After the listing the photo becomes a link to a file outside; the set must fail on it rather
  // than read the linked file.
  std::filesystem::create_symlink(secret, second.photo);

  try {
    applySet(library_, "day", {first, second});
    ADD_FAILURE() << "the link was followed";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr(inQuotes(second.photo.native())));
  }

  // first is readable, yet the whole set fails, so not even its pair is placed.
  EXPECT_THAT(libraryTreeOf(library_), IsEmpty());
  EXPECT_THAT(testing::leftoversIn(library_), IsEmpty());
}

TEST_F(ChangeSetTest, ALibraryReachedThroughLinksIsWrittenWhereTheLinksLead) {
  FileLocation disk = temporary_.path() / "other disk" / "Pairwell";
  std::filesystem::create_directories(disk);
  std::filesystem::create_directories(temporary_.path() / "real Pictures");
  std::filesystem::create_directory_symlink(temporary_.path() / "real Pictures",
                                            temporary_.path() / "Pictures");
  // The library's parent and the library itself are both directory links; unlike a linked day
  // folder, links above the library are followed.
  std::filesystem::create_directory_symlink(disk, temporary_.path() / "Pictures" / "Pairwell");
  FileLocation library = temporary_.path() / "Pictures" / "Pairwell";

  auto assets = applySet(library, "day", {writePair(in_, "IMG_1", "photo", "movie")});

  // Placements keep the linked path the caller gave, not the resolved one.
  EXPECT_THAT(assets, ElementsAre(added(library / "day", "IMG_1")));
  // The movie is found in the real folder the links end at.
  EXPECT_EQ(readFile(disk / "day" / "IMG_1.MOV"), "movie");
}

TEST_F(ChangeSetTest, ADayFolderRenamedWhilePlacingGivesThePathsWhereTheFilesAre) {
  auto pairs = std::vector{writePair(in_, "IMG_1", "photo 1", "movie 1"),
                           writePair(in_, "IMG_2", "photo 2", "movie 2")};
  // Called before each placement with the number of files placed so far; on reaching two of the
  // four files it renames the day folder, once.
  BeforePlacement renameOnce = [this, renamed = false](std::size_t placed) mutable {
    if (placed == 2 && !renamed) {
      renamed = true;
      std::filesystem::rename(library_ / "day", library_ / "renamed");
    }
  };

  auto assets = applySet(library_, "day", pairs, {}, renameOnce);

  // Both pairs report the renamed folder, including the one placed before the rename.
  EXPECT_THAT(assets, ElementsAre(added(library_ / "renamed", "IMG_1"),
                                  added(library_ / "renamed", "IMG_2")));
  for (const Placement& asset : assets) {
    // Each returned path must exist, which a path still pointing at day would not.
    EXPECT_TRUE(std::filesystem::exists(asset.photo)) << asset.photo;
    EXPECT_TRUE(std::filesystem::exists(asset.video)) << asset.video;
  }
  // The catalogue follows the folder too.
  EXPECT_THAT(applySet(library_, "day", pairs), ElementsAre(kept(library_ / "renamed", "IMG_1"),
                                                            kept(library_ / "renamed", "IMG_2")));
}

}  // namespace
}  // namespace pairwell::photos
