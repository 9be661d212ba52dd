/*
 * Tests how change sets share one library with other writers. A set whose content another live
 * writer is staging or placing reports ProgressStep::waiting, then keeps the other's files, or
 * writes its own if that writer died. HeldWriter forks a child that runs applySet and parks at a
 * chosen point, signalling over one Pipe and waiting on another. WaitingSet runs a set on a thread
 * and tells when it starts waiting. Further tests run two DiskPhotoLibrary objects in one process
 * and three forked writers with overlapping sets, checking each pair lands once and nothing is
 * left over.
 */
#include "library/store/change_set_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "library/store/change_set_helpers.h"
#include "library/store/disk_photo_library.h"
#include "support/workers.h"

namespace pairwell::photos {
namespace {

using testing::added;
using testing::applySet;
using ::testing::ElementsAre;
using testing::kept;
using testing::libraryTreeOf;
using testing::readFile;
using testing::SourcePair;
using testing::writePair;

// One end of a pipe each way between a test and a child process.
class Pipe {
 public:
  // ends_[0] is the read end, ends_[1] the write end.
  Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  // Writes one byte; each receive consumes one.
  void send() const { EXPECT_EQ(::write(ends_[1], "x", 1), 1); }
  // Blocks until the other side sends, or closes its end by ending.
  bool receive() const {
    char byte;
    // read returns 0 once every write end is closed, so receive gives false when the writer ended
    // without sending.
    return ::read(ends_[0], &byte, 1) == 1;
  }
  // A process that only reads must close its own write end, or read never sees end of file while
  // it holds one.
  void closeWriting() {
    ::close(ends_[1]);
    // Marked closed so the destructor does not close the same descriptor number again, which may
    // by then belong to another file.
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Where a writer in another process is held.
enum class HoldPoint {
  staging,  // every pair but its last is staged (and shown to others), the last is being copied
  placing,  // its names are recorded, no file is placed yet
};

// Applies `pairs` to `library`/`day` in a child process that stops at `point` until it is let
// go, or killed.
class HeldWriter {
 public:
  HeldWriter(const FileLocation& library, const std::string& day,
             const std::vector<SourcePair>& pairs, HoldPoint point) {
    // fork returns the child's pid in the parent and 0 in the child; the parent returns at once,
    // and the child runs the rest and ends in _exit, never returning from the constructor.
    child_ = ::fork();
    if (child_ != 0) {
      // The parent drops its write end of held_, so waitUntilHeld sees end of file if the child
      // dies before sending.
      held_.closeWriting();
      return;
    }
    // Tells the parent the child is held, then blocks until finish sends on go_.
    auto hold = [this] {
      held_.send();
      go_.receive();
    };
    ChangeOptions options;
    BeforePlacement before;
    // Bytes of every pair but the last; once done passes this, the last pair's copy has begun. In
    // the first test below the first two pairs give 7 + 7 + 7 + 7 = 28 bytes.
    std::uint64_t allButLast = 0;
    for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
      allButLast +=
          std::filesystem::file_size(pairs[i].photo) + std::filesystem::file_size(pairs[i].video);
    }
    if (point == HoldPoint::staging) {
      // held makes the hold happen only at the first report past the threshold.
      options.progress = [hold, allButLast, held = false](const Progress& progress) mutable {
        if (!held && progress.done > allButLast) {
          held = true;
          hold();
        }
      };
    } else {
      // Holds at the first placement call, so no file of this set is in the day folder yet.
      before = [hold](std::size_t placed) {
        if (placed == 0) {
          hold();
        }
      };
    }
    // _exit ends the child without running destructors or atexit handlers copied from the test
    // process; status 1 marks a thrown error.
    try {
      applySet(library, day, pairs, options, before);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }

  // A child never finished or killed is killed here, so none outlives the test.
  ~HeldWriter() {
    if (child_ > 0) {
      kill();
    }
  }

  // Whether the child got to its hold.
  bool waitUntilHeld() { return held_.receive(); }
  // Lets the child go on; its exit status.
  int finish() {
    // Releases the hold, then reaps the child; -1 stands for a child that did not exit normally,
    // such as one killed by a signal.
    go_.send();
    int status = 0;
    ::waitpid(std::exchange(child_, -1), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // SIGKILL cannot be caught, so the child dies wherever it is held, and std::exchange keeps the
  // destructor from killing it again.
  void kill() {
    ::kill(child_, SIGKILL);
    ::waitpid(std::exchange(child_, -1), nullptr, 0);
  }

 private:
  pid_t child_ = -1;
  Pipe held_;
  Pipe go_;
};

// Applies a set on a thread of its own and tells whether it waits for another writer.
class WaitingSet {
 public:
  WaitingSet(const FileLocation& library, const std::string& day, std::vector<SourcePair> pairs) {
    ChangeOptions options;
    // Only the waiting step tells true.
    options.progress = [this](const Progress& progress) {
      if (progress.step == ProgressStep::waiting) {
        waiting_.tell(true);
      }
    };
    // [=, this] copies library, day, pairs and options into the task, so the thread does not rely
    // on the constructor's arguments.
    result_ = std::async(std::launch::async, [=, this] {
      // The destructor runs whether applySet returns or throws, so waits() is woken even by a set
      // that never waited.
      struct TellAtEnd {
        testing::OnceSignal& waiting;
        ~TellAtEnd() { waiting.tell(false); }
      } tellAtEnd{waiting_};
      return applySet(library, day, pairs, options);
    });
  }

  // Blocks until the set waits for another writer, or ends; whether it waited.
  bool waits() { return waiting_.wait(); }
  // future::get rethrows whatever applySet threw.
  std::vector<Placement> result() { return result_.get(); }

 private:
  testing::OnceSignal waiting_;
  std::future<std::vector<Placement>> result_;
};

class ChangeSetWriterTest : public testing::LibraryStoreTest {};

TEST_F(ChangeSetWriterTest, ContentAnotherLiveWriterHoldsIsWaitedForAndWrittenOnce) {
  // The other writer stages small pairs in quick succession, then one big enough that it is
  // still copying it when it is held: the small ones are shown to others before that one starts.
  SourcePair first = writePair(in_ / "a", "IMG_0", "photo 0", "movie 0");
  SourcePair shared = writePair(in_ / "a", "IMG_1", "photo 1", "movie 1");
  SourcePair big = writePair(in_ / "a", "IMG_2", "photo 2", std::string(16 << 20, 'm'));
  // same has shared's bytes under another name and folder, so it is only added if shared never
  // reaches the library.
  SourcePair same = writePair(in_ / "b", "Copy", "photo 1", "movie 1");
  struct Row {
    const char* name;
    HoldPoint point;
    bool otherDies;
    Placement expected;
    std::vector<std::string> tree;
  };
  FileLocation day = library_ / "day";
  // Dying while staging leaves nothing of the other set, so mine adds Copy alone; dying after
  // naming still ends with the other's three pairs.
  const Row rows[] = {
      {"other finishes after staging",
       HoldPoint::staging,
       false,
       kept(day, "IMG_1"),
       {"day/", "day/IMG_0.JPG", "day/IMG_0.MOV", "day/IMG_1.JPG", "day/IMG_1.MOV", "day/IMG_2.JPG",
        "day/IMG_2.MOV"}},
      {"other dies while staging",
       HoldPoint::staging,
       true,
       added(day, "Copy"),
       {"day/", "day/Copy.JPG", "day/Copy.MOV"}},
      {"other finishes after naming",
       HoldPoint::placing,
       false,
       kept(day, "IMG_1"),
       {"day/", "day/IMG_0.JPG", "day/IMG_0.MOV", "day/IMG_1.JPG", "day/IMG_1.MOV", "day/IMG_2.JPG",
        "day/IMG_2.MOV"}},
      {"other dies after naming, so its set is finished for it",
       HoldPoint::placing,
       true,
       kept(day, "IMG_1"),
       {"day/", "day/IMG_0.JPG", "day/IMG_0.MOV", "day/IMG_1.JPG", "day/IMG_1.MOV", "day/IMG_2.JPG",
        "day/IMG_2.MOV"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty library.
    std::filesystem::remove_all(library_);
    // The other writer runs in a child process, so killing it ends it mid-set the way a crash
    // would.
    HeldWriter other(library_, "day", {first, shared, big}, row.point);
    ASSERT_TRUE(other.waitUntilHeld());

    WaitingSet mine(library_, "day", {same});
    // mine must start waiting on the other writer instead of placing its own copy.
    ASSERT_TRUE(mine.waits());
    // Nothing of this set is in the library while it waits.
    EXPECT_EQ(libraryTreeOf(library_).size(), row.point == HoldPoint::staging ? 0u : 1u);
    if (row.otherDies) {
      other.kill();
    } else {
      EXPECT_EQ(other.finish(), 0);
    }

    EXPECT_THAT(mine.result(), ElementsAre(row.expected));
    EXPECT_EQ(libraryTreeOf(library_), row.tree);
    // Whichever writer placed it, the movie holds shared's bytes.
    EXPECT_EQ(readFile(row.expected.video), "movie 1");
    EXPECT_THAT(testing::leftoversIn(library_), ::testing::IsEmpty());
  }
}

TEST_F(ChangeSetWriterTest, ASetWaitingForAnotherStopsWhenCancelledAndLeavesNothing) {
  SourcePair shared = writePair(in_ / "a", "IMG_1", "photo 1", "movie 1");
  SourcePair own = writePair(in_ / "b", "IMG_9", "photo 9", "movie 9");
  // The other writer holds after recording names for shared and a second pair, before placing any.
  HeldWriter other(library_, "day", {shared, writePair(in_ / "a", "IMG_2", "p", "m")},
                   HoldPoint::placing);
  ASSERT_TRUE(other.waitUntilHeld());
  auto cancellation = std::make_shared<Cancellation>();
  testing::OnceSignal waiting;
  ChangeOptions options;
  options.cancellation = cancellation;
  options.progress = [&](const Progress& progress) {
    if (progress.step == ProgressStep::waiting) {
      waiting.tell(true);
    }
  };
  auto mine = std::async(std::launch::async, [&] {
    struct TellAtEnd {
      testing::OnceSignal& waiting;
      ~TellAtEnd() { waiting.tell(false); }
    } tellAtEnd{waiting};
    // own is new, while shared is named by the held writer, so this set waits.
    applySet(library_, "day", {own, shared}, options);
  });
  ASSERT_TRUE(waiting.wait());

  // Cancelling while waiting must end the wait with Cancelled.
  cancellation->request();

  EXPECT_THROW(mine.get(), Cancelled);
  EXPECT_EQ(other.finish(), 0);
  // Only the other writer's files remain: own was never placed.
  EXPECT_EQ(libraryTreeOf(library_),
            (std::vector<std::string>{"day/", "day/IMG_1.JPG", "day/IMG_1.MOV", "day/IMG_2.JPG",
                                      "day/IMG_2.MOV"}));
  EXPECT_THAT(testing::leftoversIn(library_), ::testing::IsEmpty());
}

TEST_F(ChangeSetWriterTest, TwoLibrariesInOneProcessWriteSharedPairsOnce) {
  std::vector<SourcePair> first = {writePair(in_ / "a", "IMG_1", "photo 1", "movie 1"),
                                   writePair(in_ / "a", "IMG_2", "photo 2", "movie 2")};
  std::vector<SourcePair> second = {writePair(in_ / "b", "IMG_2", "photo 2", "movie 2"),
                                    writePair(in_ / "b", "IMG_3", "photo 3", "movie 3")};
  std::promise<void> released;
  std::shared_future<void> release = released.get_future().share();
  testing::OnceSignal holding;
  // The first set is held after recording its names, before placing anything.
  DiskPhotoLibrary one(library_, testing::workers(), [&](std::size_t) {
    holding.tell(true);
    release.wait();
  });
  DiskPhotoLibrary other(library_, testing::workers());
  // Turns the callback interface into a blocking call that returns the placements.
  auto importInto = [](PhotoLibrary& library, const std::vector<SourcePair>& pairs,
                       ProgressHandler progress) {
    std::promise<std::vector<Placement>> answered;
    library.addLivePhotos(testing::livePhotoPairs(pairs), {std::move(progress), nullptr},
                          [&](ChangeOutcome outcome) { answered.set_value(outcome.placements); });
    return answered.get_future().get();
  };
  auto firstDone = std::async(std::launch::async, [&] {
    auto assets = importInto(one, first, nullptr);
    // Also wakes holding.wait() should the first set end without reaching a placement.
    holding.tell(false);
    return assets;
  });
  ASSERT_TRUE(holding.wait());
  testing::OnceSignal waited;
  auto secondDone = std::async(std::launch::async, [&] {
    // The second set shares IMG_2 with the first, whose names are recorded, so it must report
    // waiting.
    auto assets = importInto(other, second, [&](const Progress& progress) {
      if (progress.step == ProgressStep::waiting) {
        waited.tell(true);
      }
    });
    waited.tell(false);
    return assets;
  });
  EXPECT_TRUE(waited.wait());
  // Releasing the first set lets it place; the second then keeps its IMG_2 and adds IMG_3.
  released.set_value();

  // DiskPhotoLibrary writes into the day folder named by testing::today().
  FileLocation day = library_ / testing::today();
  EXPECT_THAT(firstDone.get(), ElementsAre(added(day, "IMG_1"), added(day, "IMG_2")));
  EXPECT_THAT(secondDone.get(), ElementsAre(kept(day, "IMG_2"), added(day, "IMG_3")));
  // day/ plus two files each for IMG_1, IMG_2 and IMG_3 make 7 entries.
  EXPECT_EQ(libraryTreeOf(library_).size(), 7u);
}

TEST_F(ChangeSetWriterTest, OverlappingSetsInThreeProcessesWriteEachLivePhotoOnce) {
  std::vector<SourcePair> pairs;
  for (int i = 1; i <= 5; ++i) {
    std::string n = std::to_string(i);
    // Movie i carries i MiB of padding, so the five pairs range from about 1 to 5 MiB.
    pairs.push_back(
        writePair(in_, "IMG_" + n, "photo " + n, "movie " + n + std::string(i << 20, 'm')));
  }
  // Indices into pairs: IMG_3 is in all three sets, IMG_2 and IMG_4 in two, IMG_1 and IMG_5 in
  // one.
  const std::vector<std::vector<int>> sets = {{0, 1, 2}, {1, 2, 3}, {4, 3, 2}};
  // Four rounds, each from an empty library, give the writers several chances to interleave
  // differently.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(library_);
    std::vector<pid_t> children;
    Pipe start;
    for (const std::vector<int>& set : sets) {
      pid_t child = ::fork();
      if (child == 0) {
        // The child closes its inherited write end first; otherwise its own copy would keep the
        // pipe open and receive would never return.
        start.closeWriting();
        start.receive();
        std::vector<SourcePair> chosen;
        for (int i : set) {
          chosen.push_back(pairs[i]);
        }
        try {
          for (const Placement& asset : applySet(library_, "day", chosen)) {
            // Every path handed out holds the Live Photo it names.
            if (!std::filesystem::exists(asset.photo) || !std::filesystem::exists(asset.video)) {
              ::_exit(2);
            }
          }
        } catch (const std::exception& error) {
          // Prints the error so a failing child leaves its reason in the test log.
          std::fprintf(stderr, "%s\n", localizedDescription(error).c_str());
          ::_exit(1);
        }
        ::_exit(0);
      }
      children.push_back(child);
    }
    // Closing the parent's write end is the start signal: every child's receive then returns.
    start.closeWriting();
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> tree = libraryTreeOf(library_);
    // day/ plus two files for each of five pairs make 11 entries, so no pair was written twice.
    ASSERT_EQ(tree.size(), 11u) << ::testing::PrintToString(tree);
    for (int i = 1; i <= 5; ++i) {
      std::string stem = "day/IMG_" + std::to_string(i);
      // Each stem holds its own photo, so no pair took another's name.
      EXPECT_EQ(readFile(library_ / (stem + ".JPG")), "photo " + std::to_string(i));
    }
    EXPECT_THAT(testing::leftoversIn(library_), ::testing::IsEmpty());
  }
}

}  // namespace
}  // namespace pairwell::photos
