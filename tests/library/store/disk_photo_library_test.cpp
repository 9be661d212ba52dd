/*
 * Tests DiskPhotoLibrary, which stores imported photo-and-movie pairs in day folders under a
 * folder on disk, through its callback-based PhotoLibrary interface. importPairs and accessOf turn
 * the addLivePhotos and requestAddAccess callbacks into blocking calls. The tests cover naming and
 * shared suffixes, undoing a set when a placement fails, bad sources, empty sets, two libraries
 * racing for names, the access check across folder layouts, waiting for requests in flight on
 * destruction, and the default folder from the user's pictures directory.
 */
#include "library/store/disk_photo_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library/store/test_files.h"
#include "support/workers.h"

namespace pairwell::photos {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::libraryTreeOf;
using testing::readFile;
using testing::treeOf;
using testing::writeFile;

struct Pair {
  FileLocation photo;
  FileLocation video;
};

struct Outcome {
  bool success = false;
  std::exception_ptr error;
  std::vector<Placement> placements;

  // Rethrows the stored error to read its message; empty when there is none.
  std::string message() const {
    try {
      if (error) {
        std::rethrow_exception(error);
      }
    } catch (const std::exception& caught) {
      return caught.what();
    }
    return {};
  }
};

// Writes `pairs` as one change set the way the importer does, and waits for the answer.
Outcome importPairs(PhotoLibrary& library, const std::vector<Pair>& pairs) {
  std::vector<LivePhotoPair> livePhotos;
  for (const Pair& pair : pairs) {
    livePhotos.push_back({pair.photo, pair.video});
  }
  std::promise<Outcome> answered;
  library.addLivePhotos(std::move(livePhotos), {}, [&answered](ChangeOutcome outcome) {
    // The callback may run on another thread; the promise carries the outcome back, with success
    // meaning no error.
    answered.set_value({outcome.error == nullptr, outcome.error, std::move(outcome.placements)});
  });
  return answered.get_future().get();
}

std::optional<AccessDenial> accessOf(PhotoLibrary& library) {
  std::promise<std::optional<AccessDenial>> answered;
  // nullopt means access was granted.
  library.requestAddAccess(
      [&answered](std::optional<AccessDenial> denial) { answered.set_value(denial); });
  return answered.get_future().get();
}

class DiskPhotoLibraryTest : public ::testing::Test {
 protected:
  // A source pair "in/<name>.JPG" and "in/<name>.MOV" with contents that tell them apart.
  Pair source(const std::string& folder, const std::string& name) {
    // Contents name folder and stem, e.g. "photo a/IMG_1", so tests can tell which source a placed
    // file came from.
    Pair pair{sources_ / folder / (name + ".JPG"), sources_ / folder / (name + ".MOV")};
    writeFile(pair.photo, "photo " + folder + "/" + name);
    writeFile(pair.video, "movie " + folder + "/" + name);
    return pair;
  }

  // Lists every file under the sources with its contents, skipping folder entries ending in "/",
  // so tests can show sources were neither moved nor changed.
  std::vector<std::string> sourceTreeAndBytes() {
    std::vector<std::string> seen;
    for (const std::string& entry : treeOf(sources_)) {
      if (entry.ends_with("/")) {
        continue;
      }
      seen.push_back(entry + "=" + readFile(sources_ / entry));
    }
    return seen;
  }

  testing::TemporaryFolder temporary_;
  FileLocation sources_ = temporary_.path() / "in";
  FileLocation folder_ = temporary_.path() / "library";
  std::string day_ = testing::today();
};

TEST_F(DiskPhotoLibraryTest, StoresEachPairUnderThePhotosBaseNameInTheDayFolder) {
  Pair first = source("a", "IMG_0001");
  // The second pair's photo name has raw non-ASCII bytes and a lowercase extension, and its movie
  // has another base name altogether.
  Pair second{sources_ / "b" / "\xff\xfe photo.heic", sources_ / "b" / "clip.mov"};
  // The length argument keeps the embedded NUL, which a plain literal would cut off.
  writeFile(second.photo, std::string("heic\0bytes", 10));
  writeFile(second.video, "movie b");
  std::vector<std::string> before = sourceTreeAndBytes();
  DiskPhotoLibrary library(folder_, testing::workers());

  // Access must be granted before the set is applied.
  ASSERT_EQ(accessOf(library), std::nullopt);
  Outcome outcome = importPairs(library, {first, second});

  ASSERT_TRUE(outcome.success) << outcome.message();
  // Both halves take the photo's base name, while each keeps its own extension as given: clip.mov
  // is stored under the photo's name with .mov.
  EXPECT_THAT(
      outcome.placements,
      ElementsAre(Placement{Placement::Outcome::added, folder_ / day_ / "IMG_0001.JPG",
                            folder_ / day_ / "IMG_0001.MOV"},
                  Placement{Placement::Outcome::added, folder_ / day_ / "\xff\xfe photo.heic",
                            folder_ / day_ / "\xff\xfe photo.mov"}));
  EXPECT_THAT(libraryTreeOf(folder_),
              ElementsAre(day_ + "/", day_ + "/IMG_0001.JPG", day_ + "/IMG_0001.MOV",
                          day_ + "/\xff\xfe photo.heic", day_ + "/\xff\xfe photo.mov"));
  EXPECT_EQ(readFile(folder_ / day_ / "IMG_0001.MOV"), "movie a/IMG_0001");
  EXPECT_EQ(readFile(folder_ / day_ / "\xff\xfe photo.heic"), std::string("heic\0bytes", 10));
  EXPECT_EQ(readFile(folder_ / day_ / "\xff\xfe photo.mov"), "movie b");
  // The import copies; sources keep their names and bytes.
  EXPECT_EQ(sourceTreeAndBytes(), before);
}

TEST_F(DiskPhotoLibraryTest, TakenNamesGiveBothHalvesTheSameFreeSuffix) {
  // Only the movie's name is taken by a file already there; the set itself brings two more
  // assets of the same base name.
  writeFile(folder_ / day_ / "IMG_1.MOV", "older movie");
  // The bare stem is blocked by the movie alone and (3) by the photo alone.
  writeFile(folder_ / day_ / "IMG_1 (3).JPG", "older photo");
  DiskPhotoLibrary library(folder_, testing::workers());

  Outcome outcome =
      importPairs(library, {source("a", "IMG_1"), source("b", "IMG_1"), source("c", "IMG_1")});

  ASSERT_TRUE(outcome.success) << outcome.message();
  // A suffix is free only if both halves' names are: pair a gets (2), b skips (3) for (4), c gets
  // (5).
  EXPECT_THAT(libraryTreeOf(folder_),
              ElementsAre(day_ + "/", day_ + "/IMG_1 (2).JPG", day_ + "/IMG_1 (2).MOV",
                          day_ + "/IMG_1 (3).JPG", day_ + "/IMG_1 (4).JPG", day_ + "/IMG_1 (4).MOV",
                          day_ + "/IMG_1 (5).JPG", day_ + "/IMG_1 (5).MOV", day_ + "/IMG_1.MOV"));
  EXPECT_EQ(readFile(folder_ / day_ / "IMG_1.MOV"), "older movie");
  EXPECT_EQ(readFile(folder_ / day_ / "IMG_1 (3).JPG"), "older photo");
  EXPECT_EQ(readFile(folder_ / day_ / "IMG_1 (2).JPG"), "photo a/IMG_1");
  EXPECT_EQ(readFile(folder_ / day_ / "IMG_1 (4).MOV"), "movie b/IMG_1");
  EXPECT_EQ(readFile(folder_ / day_ / "IMG_1 (5).MOV"), "movie c/IMG_1");
}

TEST_F(DiskPhotoLibraryTest, FailureAtAnyPlacementLeavesTheLibraryAsItWas) {
  writeFile(folder_ / day_ / "kept.JPG", "kept");
  std::vector<Pair> pairs = {source("a", "one"), source("a", "two")};
  std::vector<std::string> sourcesBefore = sourceTreeAndBytes();
  std::vector<std::string> libraryBefore = libraryTreeOf(folder_);

  // Two pairs make four files to place, so failAt 0 to 3 fails before each one in turn, and files
  // already placed must be gone afterwards.
  for (std::size_t failAt = 0; failAt < 4; ++failAt) {
    SCOPED_TRACE("failing before placing file " + std::to_string(failAt));
    // The hook's exception reaches the outcome unchanged.
    DiskPhotoLibrary library(folder_, testing::workers(), [failAt](std::size_t placed) {
      if (placed == failAt) {
        throw std::system_error(EIO, std::generic_category(), "磁盘出错");
      }
    });

    Outcome outcome = importPairs(library, pairs);

    EXPECT_FALSE(outcome.success);
    // what() is built by std::system_error from the given text and EIO.
    EXPECT_EQ(outcome.message(), "磁盘出错: Input/output error");
    EXPECT_EQ(libraryTreeOf(folder_), libraryBefore);
    EXPECT_THAT(testing::leftoversIn(folder_), IsEmpty());
    EXPECT_EQ(sourceTreeAndBytes(), sourcesBefore);
  }
}

TEST_F(DiskPhotoLibraryTest, UnreadableSourceFailsBeforeAnythingIsPlaced) {
  // No files are written for missing, so opening its photo fails.
  Pair missing{sources_ / "gone.JPG", sources_ / "gone.MOV"};
  DiskPhotoLibrary library(folder_, testing::workers());
  ASSERT_EQ(accessOf(library), std::nullopt);

  // fine comes first, yet nothing of it is placed: sources are checked before any placement.
  Outcome outcome = importPairs(library, {source("a", "fine"), missing});

  EXPECT_FALSE(outcome.success);
  EXPECT_THAT(outcome.message(), HasSubstr("gone.JPG"));
  EXPECT_THAT(outcome.message(), HasSubstr("：文件或文件夹不存在"));
  EXPECT_THAT(libraryTreeOf(folder_), IsEmpty());
}

TEST_F(DiskPhotoLibraryTest, ASourceThatIsNotARegularFileFailsWithoutWaitingForIt) {
  Pair pair = source("a", "IMG_3");
  std::filesystem::remove(pair.video);
  // Opening a FIFO for reading blocks until a writer appears, so the set must reject it as not a
  // regular file without opening it that way.
  ASSERT_EQ(::mkfifo(pair.video.c_str(), 0600), 0);
  DiskPhotoLibrary library(folder_, testing::workers());
  ASSERT_EQ(accessOf(library), std::nullopt);

  Outcome outcome = importPairs(library, {pair});

  EXPECT_FALSE(outcome.success);
  EXPECT_THAT(outcome.message(), HasSubstr("IMG_3.MOV"));
  EXPECT_THAT(libraryTreeOf(folder_), IsEmpty());
}

TEST_F(DiskPhotoLibraryTest, EmptyChangeSetSucceedsWithoutTouchingTheDisk) {
  DiskPhotoLibrary library(folder_, testing::workers());

  Outcome outcome = importPairs(library, {});

  EXPECT_TRUE(outcome.success);
  // Not even the library folder is created for an empty set.
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(DiskPhotoLibraryTest, OverlappingChangeSetsKeepEveryAsset) {
  std::vector<Pair> first = {source("a", "IMG_1"), source("a", "IMG_2")};
  std::vector<Pair> second = {source("b", "IMG_1"), source("b", "IMG_2")};
  // Both sets have staged all their files before either places one, so they race for the names.
  // A set that fails before then must not leave the other waiting for ever: the wait is bounded,
  // and the failure shows in the outcomes below.
  struct Meeting {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
  } bothStaged;
  // Each call builds a hook with its own flag, so each library joins the meeting once, at its
  // first placement.
  auto waitForTheOther = [&bothStaged] {
    // The flag sits behind a shared_ptr so copies of the hook share it.
    return [&bothStaged, waited = std::make_shared<std::atomic<bool>>(false)](std::size_t) {
      if (!waited->exchange(true)) {
        std::unique_lock lock(bothStaged.mutex);
        ++bothStaged.count;
        bothStaged.arrived.notify_all();
        // Returns when both have arrived or after 20 seconds, whichever comes first.
        bothStaged.arrived.wait_for(lock, std::chrono::seconds(20),
                                    [&bothStaged] { return bothStaged.count == 2; });
      }
    };
  };
  DiskPhotoLibrary one(folder_, testing::workers(), waitForTheOther());
  DiskPhotoLibrary other(folder_, testing::workers(), waitForTheOther());

  auto firstDone = std::async(std::launch::async, [&] { return importPairs(one, first); });
  Outcome secondOutcome = importPairs(other, second);
  Outcome firstOutcome = firstDone.get();

  ASSERT_TRUE(firstOutcome.success) << firstOutcome.message();
  ASSERT_TRUE(secondOutcome.success) << secondOutcome.message();
  std::vector<std::string> tree = libraryTreeOf(folder_);
  // Both sets survive in full: for each stem one set got the bare name and the other (2).
  EXPECT_THAT(tree, ElementsAre(day_ + "/", day_ + "/IMG_1 (2).JPG", day_ + "/IMG_1 (2).MOV",
                                day_ + "/IMG_1.JPG", day_ + "/IMG_1.MOV", day_ + "/IMG_2 (2).JPG",
                                day_ + "/IMG_2 (2).MOV", day_ + "/IMG_2.JPG", day_ + "/IMG_2.MOV"));
  // Whichever set won a name, its photo and movie stayed together.
  for (const char* base : {"IMG_1", "IMG_1 (2)", "IMG_2", "IMG_2 (2)"}) {
    std::string photo = readFile(folder_ / day_ / (std::string(base) + ".JPG"));
    std::string movie = readFile(folder_ / day_ / (std::string(base) + ".MOV"));
    // substr(6) drops "photo " and "movie ", leaving folder and name, so each stem's two files
    // came from one pair.
    EXPECT_EQ(photo.substr(6), movie.substr(6)) << base;
  }
}

struct AccessCase {
  const char* name;
  // Prepares the temporary folder; returns the library folder to ask for.
  FileLocation (*prepare)(const FileLocation& root);
  // The folder named by the denial, relative to the temporary folder; nothing: access granted.
  std::optional<std::string> deniedFolder;
};

class DiskPhotoLibraryAccessTest : public ::testing::TestWithParam<AccessCase> {
 protected:
  testing::TemporaryFolder temporary_;
};

TEST_P(DiskPhotoLibraryAccessTest, GrantsAccessOnlyToAWritableFolder) {
  FileLocation folder = GetParam().prepare(temporary_.path());
  // Recorded to show the answer comes on another thread.
  std::thread::id handledOn;
  {
    DiskPhotoLibrary library(folder, testing::workers());
    std::promise<std::optional<AccessDenial>> answered;
    library.requestAddAccess([&](std::optional<AccessDenial> denial) {
      handledOn = std::this_thread::get_id();
      answered.set_value(denial);
    });
    std::optional<AccessDenial> denial = answered.get_future().get();
    ASSERT_EQ(denial.has_value(), GetParam().deniedFolder.has_value());
    if (denial) {
      // The denial names the folder in the way, e.g. Pictures for a read-only parent when the
      // library folder is missing.
      EXPECT_EQ(denial->folder, (temporary_.path() / *GetParam().deniedFolder).native());
      EXPECT_NE(denial->systemError, 0);
    }
  }
  // Read after the library was destroyed, so the callback has surely run.
  EXPECT_NE(handledOn, std::this_thread::get_id());
  if (!GetParam().deniedFolder) {
    // A granted request leaves the folder created, even when it and its parent were missing.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DiskPhotoLibraryAccessTest,
    ::testing::Values(
        AccessCase{"existingFolder",
                   [](const FileLocation& root) {
                     std::filesystem::create_directories(root / "Pictures" / "Pairwell");
                     return root / "Pictures" / "Pairwell";
                   },
                   std::nullopt},
        AccessCase{"missingFolderAndParent",
                   [](const FileLocation& root) { return root / "Pictures" / "Pairwell"; },
                   std::nullopt},
        AccessCase{"readOnlyParent",
                   [](const FileLocation& root) {
                     std::filesystem::create_directories(root / "Pictures");
                     ::chmod((root / "Pictures").c_str(), 0555);
                     return root / "Pictures" / "Pairwell";
                   },
                   "Pictures"},
        AccessCase{"readOnlyFolder",
                   [](const FileLocation& root) {
                     std::filesystem::create_directories(root / "Pictures" / "Pairwell");
                     ::chmod((root / "Pictures" / "Pairwell").c_str(), 0555);
                     return root / "Pictures" / "Pairwell";
                   },
                   "Pictures/Pairwell"},
        // Granted: the change set refuses the link with a reason of its own.
        AccessCase{"dayFolderThatIsALink",
                   [](const FileLocation& root) {
                     std::filesystem::create_directories(root / "elsewhere");
                     ::chmod((root / "elsewhere").c_str(), 0555);
                     std::filesystem::create_directories(root / "Pairwell");
                     std::filesystem::create_directory_symlink(
                         root / "elsewhere", root / "Pairwell" / testing::today());
                     return root / "Pairwell";
                   },
                   std::nullopt},
        AccessCase{"fileInTheWay",
                   [](const FileLocation& root) {
                     // A plain file named Pictures blocks the path; the denial names the library
                     // folder, not Pictures.
                     writeFile(root / "Pictures", "not a folder");
                     return root / "Pictures" / "Pairwell";
                   },
                   "Pictures/Pairwell"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskPhotoLibraryLifetimeTest, DestructionWaitsForRequestsInFlight) {
  testing::TemporaryFolder temporary;
  std::atomic<int> answered = 0;
  {
    DiskPhotoLibrary library(temporary.path() / "library", testing::workers());
    for (int i = 0; i < 3; ++i) {
      // Each access callback starts an empty import from inside the callback; all three answers
      // must arrive before the destructor at the closing brace returns.
      library.requestAddAccess([&](std::optional<AccessDenial>) {
        library.addLivePhotos({}, {}, [&](ChangeOutcome) { ++answered; });
      });
    }
  }
  EXPECT_EQ(answered, 3);
}

TEST(DiskPhotoLibraryLocationTest, DefaultsToPairwellInTheUsersPictures) {
  testing::TemporaryFolder temporary;
  testing::ScopedEnvironment home("HOME", temporary.path().c_str());
  testing::ScopedEnvironment config("XDG_CONFIG_HOME", (temporary.path() / "config").c_str());
  // The pictures directory is set to $HOME/Bilder, which with HOME above resolves inside the
  // temporary folder.
  writeFile(temporary.path() / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");

  // The constructor without a folder takes the default.
  DiskPhotoLibrary library(testing::workers());

  EXPECT_EQ(library.folder(), temporary.path() / "Bilder" / "Pairwell");
}

}  // namespace
}  // namespace pairwell::photos
