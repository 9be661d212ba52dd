/*
 * Tests moving Live Photos to a Trash folder with moveLivePhotosToTrash: both halves go to files/,
 * each with a .trashinfo file in info/, and the catalogue row goes. The move takes a hook that is
 * called after each TrashStep. Tests use it to change the Trash mid-move, to kill the mover with
 * SIGKILL, or to hold it with SIGSTOP in a forked child. After a cut, open() is called to check
 * that the move was finished or undone as a whole, and that a live mover is left alone.
 */
#include "library/store/live_photo_trash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "library/store/catalogue_reader.h"
#include "library/store/change_set_helpers.h"
#include "library/store/library_opening.h"
#include "library/store/trash_folder.h"

namespace pairwell::photos {
namespace {

using testing::applySet;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using testing::readFile;
using testing::treeOf;
using testing::writePair;

class LivePhotoTrashTest : public testing::LibraryStoreTest {
 protected:
  // Adds Live Photos named `names` to the day folder "2026-12-17"; returns their catalogue ids.
  std::vector<std::int64_t> add(const std::vector<std::string>& names) {
    // Each name becomes a JPG and MOV pair whose contents carry the name, so a test can tell later
    // which file went where.
    std::vector<testing::SourcePair> pairs;
    for (const std::string& name : names) {
      pairs.push_back(writePair(in_, name, "photo " + name, "movie " + name));
    }
    applySet(library_, "2026-12-17", pairs);
    std::vector<std::int64_t> ids;
    // Ids are read back from the catalogue in its listing order, not taken from applySet.
    for (const LibraryItem& item : listed()) {
      ids.push_back(item.id);
    }
    return ids;
  }

  std::vector<LibraryItem> listed() { return CatalogueReader::open(library_)->livePhotos(); }
  std::vector<std::string> day() { return treeOf(library_ / "2026-12-17"); }
  std::vector<std::string> trashFiles() { return treeOf(trash_ / "files"); }
  std::vector<std::string> trashInfo() { return treeOf(trash_ / "info"); }
  void open() { openLibrary(library_, {}); }

  // The Trash lies under the temporary folder and starts out missing, so its files/ and info/
  // subfolders are made by the move itself and their permissions can be checked.
  FileLocation trash_ = temporary_.path() / "data" / "Trash";
};

TEST_F(LivePhotoTrashTest, BothHalvesGoToTheTrashWithTheirInformationAndTheRowGoes) {
  std::vector<std::int64_t> ids = add({"IMG_0001", "IMG_0002"});
  // Only the first id is moved; IMG_0002 must stay both in the day folder and in the catalogue.
  moveLivePhotosToTrash(library_, {ids.front()}, trash_, {});

  EXPECT_THAT(day(), ElementsAre("IMG_0002.JPG", "IMG_0002.MOV"));
  EXPECT_THAT(trashFiles(), ElementsAre("IMG_0001.JPG", "IMG_0001.MOV"));
  EXPECT_THAT(trashInfo(), ElementsAre("IMG_0001.JPG.trashinfo", "IMG_0001.MOV.trashinfo"));
  EXPECT_EQ(readFile(trash_ / "files" / "IMG_0001.MOV"), "movie IMG_0001");
  // The information file gives the absolute original path and a deletion time to the second with
  // no zone.
  EXPECT_THAT(
      readFile(trash_ / "info" / "IMG_0001.MOV.trashinfo"),
      MatchesRegex("\\[Trash Info\\]\nPath=" + (library_ / "2026-12-17").native() +
                   "/IMG_0001\\.MOV\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:"
                   "[0-9]{2}\n"));
  // The files folder is made readable and writable by its owner only.
  EXPECT_EQ(testing::permissionsOf(trash_ / "files"), 0700u);
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed().front().photoName, "IMG_0002.JPG");
  // The catalogue knows nothing of the Trash move any more: a new opening changes nothing.
  open();
  EXPECT_THAT(trashFiles(), ElementsAre("IMG_0001.JPG", "IMG_0001.MOV"));
}

TEST_F(LivePhotoTrashTest, NamesTakenInTheTrashMoveBothHalvesToOneFreeStem) {
  std::vector<std::int64_t> ids = add({"IMG_0001"});
  // Only the movie's name is taken, and the second stem has an information file already.
  testing::writeFile(trash_ / "files" / "IMG_0001.MOV", "older movie");
  testing::writeFile(trash_ / "info" / "IMG_0001.MOV.trashinfo", "[Trash Info]\n");
  testing::writeFile(trash_ / "info" / "IMG_0001.2.JPG.trashinfo", "[Trash Info]\n");
  moveLivePhotosToTrash(library_, ids, trash_, {});

  EXPECT_THAT(day(), IsEmpty());
  EXPECT_THAT(trashFiles(), ElementsAre("IMG_0001.3.JPG", "IMG_0001.3.MOV", "IMG_0001.MOV"));
  EXPECT_THAT(trashInfo(), ElementsAre("IMG_0001.2.JPG.trashinfo", "IMG_0001.3.JPG.trashinfo",
                                       "IMG_0001.3.MOV.trashinfo", "IMG_0001.MOV.trashinfo"));
  EXPECT_EQ(readFile(trash_ / "files" / "IMG_0001.MOV"), "older movie");
}

TEST_F(LivePhotoTrashTest, AMoveThatFailsHalfwayPutsThePhotoBackAndKeepsTheRow) {
  std::vector<std::int64_t> ids = add({"IMG_0001"});
  // Another program takes the movie's name in the Trash while the photo is already there.
  auto takeName = [&](TrashStep done) {
    if (done == TrashStep::photoMoved) {
      testing::writeFile(trash_ / "files" / "IMG_0001.MOV", "someone else's");
    }
  };
  // The move fails once the movie's name is taken: the photo comes back to the day folder, the
  // other program's file stays, no information file is left and the row is kept.
  EXPECT_THROW(moveLivePhotosToTrash(library_, ids, trash_, {}, takeName), Error);
  EXPECT_THAT(day(), ElementsAre("IMG_0001.JPG", "IMG_0001.MOV"));
  EXPECT_THAT(trashFiles(), ElementsAre("IMG_0001.MOV"));
  EXPECT_THAT(trashInfo(), IsEmpty());
  EXPECT_EQ(listed().size(), 1u);
}

// A move cut off by SIGKILL right after `step`: what the cut left, then what the next opening
// makes of it.
struct CutRow {
  // Used as the test name suffix by the generator passed to INSTANTIATE_TEST_SUITE_P.
  const char* name;
  TrashStep step;
  // What files/ holds right after the kill, before any opening.
  std::vector<std::string> trashAtCut;
  bool finished;  // by the opening; else undone
};

class TrashMoveCut : public LivePhotoTrashTest, public ::testing::WithParamInterface<CutRow> {};

TEST_P(TrashMoveCut, IsFinishedOrUndoneAsAWholeByTheNextOpening) {
  const CutRow& row = GetParam();
  std::vector<std::int64_t> ids = add({"IMG_0001"});
  // The move runs in a forked child so that SIGKILL ends only it, leaving the files as the cut
  // left them; the parent then plays the next opening.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      // Killing from inside the hook stops the child right after the chosen step, with nothing
      // after it run, not even destructors.
      moveLivePhotosToTrash(library_, ids, trash_, {}, [&](TrashStep done) {
        if (done == row.step) {
          ::raise(SIGKILL);
        }
      });
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that exited normally never reached the step, and the row would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the move was not cut off";
  EXPECT_THAT(trashFiles(), ::testing::ContainerEq(row.trashAtCut));

  open();
  if (row.finished) {
    EXPECT_THAT(day(), IsEmpty());
    EXPECT_THAT(trashFiles(), ElementsAre("IMG_0001.JPG", "IMG_0001.MOV"));
    EXPECT_THAT(trashInfo(), ElementsAre("IMG_0001.JPG.trashinfo", "IMG_0001.MOV.trashinfo"));
    EXPECT_THAT(listed(), IsEmpty());
  } else {
    EXPECT_THAT(day(), ElementsAre("IMG_0001.JPG", "IMG_0001.MOV"));
    EXPECT_THAT(trashFiles(), IsEmpty());
    EXPECT_THAT(trashInfo(), IsEmpty());
    EXPECT_EQ(listed().size(), 1u);
  }
}

// Cut after recorded or infoWritten, files/ is still empty and the opening undoes the move; once
// the photo has moved, the opening finishes it by moving the movie too.
INSTANTIATE_TEST_SUITE_P(
    Steps, TrashMoveCut,
    ::testing::Values(
        CutRow{"recorded", TrashStep::recorded, {}, false},
        CutRow{"infoWritten", TrashStep::infoWritten, {}, false},
        CutRow{"photoMoved", TrashStep::photoMoved, {"IMG_0001.JPG"}, true},
        CutRow{"videoMoved", TrashStep::videoMoved, {"IMG_0001.JPG", "IMG_0001.MOV"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LivePhotoTrashTest, AnOpeningLeavesTheMoveOfALiveMoverAlone) {
  std::vector<std::int64_t> ids = add({"IMG_0001"});
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      // SIGSTOP holds the child alive right after the photo moves, with the movie still in the day
      // folder.
      moveLivePhotosToTrash(library_, ids, trash_, {}, [](TrashStep done) {
        if (done == TrashStep::photoMoved) {
          ::raise(SIGSTOP);
        }
      });
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the move was not held";
  ASSERT_THAT(trashFiles(), ElementsAre("IMG_0001.JPG"));
  // The opening must neither finish nor undo the half-done move of a process that is still
  // running.
  open();
  EXPECT_THAT(trashFiles(), ElementsAre("IMG_0001.JPG"));
  EXPECT_THAT(day(), ElementsAre("IMG_0001.MOV"));
  ::kill(child, SIGCONT);
  ::waitpid(child, &status, 0);
  // Once resumed, the child finishes the move itself and exits with 0; status 1 would mean the
  // move threw.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_THAT(trashFiles(), ElementsAre("IMG_0001.JPG", "IMG_0001.MOV"));
  EXPECT_THAT(listed(), IsEmpty());
}

TEST(TrashFolder, AFileOnAnotherFileSystemGoesToTheTrashAtTheTopOfItsMount) {
  struct stat shm {};
  struct stat tmp {};
  std::string own = "/dev/shm/.Trash-" + std::to_string(::geteuid());
  testing::TemporaryFolder home;
  // Skipped unless /dev/shm is on another device than the temporary folder and has no Trash yet,
  // since the test creates and removes .Trash-UID at its top.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(home.path().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev || std::filesystem::exists(own) ||
      std::filesystem::exists("/dev/shm/.Trash")) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own, without a Trash";
  }
  FileLocation folder = "/dev/shm/pairwell-trash-test-" + std::to_string(::getpid());
  testing::writeFile(folder / "a b.JPG", "photo");
  // Because the file lies on another device than home.path()/Trash, trashFolderFor picks .Trash-
  // plus the effective user id at the top of /dev/shm.
  TrashFolder trash = trashFolderFor(folder / "a b.JPG", home.path() / "Trash");
  EXPECT_EQ(trash.folder, FileLocation(own));
  EXPECT_EQ(testing::permissionsOf(own), 0700u);
  EXPECT_TRUE(std::filesystem::is_directory(trash.files()));
  // In such a Trash, Path is relative to the top of the mount, and the space is written as %20.
  EXPECT_THAT(trashInfoText(trash, folder / "a b.JPG", 0),
              ::testing::StartsWith("[Trash Info]\nPath=" + folder.filename().native() +
                                    "/a%20b.JPG\nDeletionDate="));
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(own);
}

}  // namespace
}  // namespace pairwell::photos
