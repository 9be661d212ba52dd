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

class LibraryOpeningTest : public ::testing::Test {
 protected:
  void open() { openLibrary(library_, {}); }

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

  // Applies `set` in a child process, which `options` or `before` kill with SIGKILL partway.
  void applyAndDie(const std::vector<SourcePair>& set, ChangeOptions options,
                   BeforePlacement before) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        applySet(library_, "day", set, options, before);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the set was not cut off";
  }

  testing::TemporaryFolder temporary_;
  FileLocation in_ = temporary_.path() / "in";
  FileLocation library_ = temporary_.path() / "library";
};

void die() {
  ::raise(SIGKILL);
}

TEST_F(LibraryOpeningTest, ASetCutOffAnywhereIsWhollyThereOrWhollyAbsentAfterOpening) {
  std::vector<SourcePair> set = pairs(3);
  struct Row {
    const char* name;
    bool whole;
    std::function<void(ChangeOptions&, BeforePlacement&)> arrange;
  };
  const Row rows[] = {
      {"while staging", false,
       [](ChangeOptions& options, BeforePlacement&) {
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
         before = [](std::size_t placed) {
           if (placed == 1) {
             die();
           }
         };
       }},
      {"between a movie and its photo", true,
       [](ChangeOptions&, BeforePlacement& before) {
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
    std::filesystem::remove_all(library_);
    ChangeOptions options;
    BeforePlacement before;
    row.arrange(options, before);
    applyAndDie(set, options, before);

    open();

    if (row.whole) {
      EXPECT_THAT(libraryTreeOf(library_),
                  ElementsAre("day/", "day/IMG_0.JPG", "day/IMG_0.MOV", "day/IMG_1.JPG",
                              "day/IMG_1.MOV", "day/IMG_2.JPG", "day/IMG_2.MOV"));
      EXPECT_EQ(readFile(library_ / "day" / "IMG_2.MOV"), readFile(set[2].video));
    } else {
      EXPECT_THAT(libraryTreeOf(library_), IsEmpty());
    }
    EXPECT_THAT(testing::leftoversIn(library_), IsEmpty());
    // The catalogue agrees with the files: what is there is known, what is not is not.
    auto assets = applySet(library_, "day", set);
    for (std::size_t i = 0; i < set.size(); ++i) {
      std::string stem = "IMG_" + std::to_string(i);
      EXPECT_EQ(assets[i],
                row.whole ? kept(library_ / "day", stem) : added(library_ / "day", stem));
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
         std::filesystem::remove(catalogue);
         std::filesystem::remove(catalogue.native() + "-wal");
         std::filesystem::remove(catalogue.native() + "-shm");
       }},
      {"not a database",
       [](const FileLocation& catalogue) {
         std::filesystem::remove(catalogue.native() + "-wal");
         std::filesystem::remove(catalogue.native() + "-shm");
         writeFile(catalogue, std::string(8192, 'x'));
       }},
  };
  auto set = std::vector{writePair(in_, "IMG_1", "photo 1", "movie 1"),
                         writePair(in_, "IMG_2", "photo 2", "movie 2")};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove_all(library_);
    applySet(library_, "day", set);
    // A photo without its movie, put there by hand, is not a Live Photo.
    writeFile(library_ / "day" / "lonely.jpg", "lonely");
    row.spoil(Catalogue::folderIn(library_) / "catalogue.sqlite");

    open();

    EXPECT_THAT(applySet(library_, "other day", set),
                ElementsAre(kept(library_ / "day", "IMG_1"), kept(library_ / "day", "IMG_2")));
    EXPECT_THAT(applySet(library_, "day", {writePair(in_ / "x", "lonely", "new", "new")}),
                ElementsAre(added(library_ / "day", "lonely (2)")));
  }
}

TEST_F(LibraryOpeningTest, RowsWhoseFilesAreGoneAreDroppedAndTheirStemsFreed) {
  auto pair = writePair(in_, "IMG_1", "photo", "movie");
  applySet(library_, "day", {pair});
  std::filesystem::remove(library_ / "day" / "IMG_1.JPG");
  std::filesystem::remove(library_ / "day" / "IMG_1.MOV");

  open();

  EXPECT_THAT(applySet(library_, "day", {pair}), ElementsAre(added(library_ / "day", "IMG_1")));
}

TEST_F(LibraryOpeningTest, StagingFoldersNobodyHoldsGoThoseOfLiveWritersStay) {
  applySet(library_, "day", {writePair(in_, "IMG_1", "photo", "movie")});
  FileLocation hidden = Catalogue::folderIn(library_);
  writeFile(hidden / "staging-dead" / "0", "left by a writer that died");
  writeFile(library_ / ".staging-old" / "0", "left by an earlier version");
  writeFile(hidden / "staging-alive" / "0", "being written");
  int alive = ::open((hidden / "staging-alive").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(alive, LOCK_EX), 0);

  open();

  EXPECT_THAT(testing::leftoversIn(library_),
              ElementsAre(".pairwell/staging-alive/", ".pairwell/staging-alive/0"));
  ::close(alive);
}

}  // namespace
}  // namespace pairwell::photos
