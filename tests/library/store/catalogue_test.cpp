/*
 * Checks the catalogue against connections outside the library's own code. A raw read-only SQLite
 * connection must see only complete Live Photos, those with a null change_set, while another set
 * is halfway through placement. Several forked processes opening a new catalogue at the same
 * moment must all succeed.
 */
#include "library/store/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "library/store/change_set_helpers.h"

namespace pairwell::photos {
namespace {

using testing::applySet;
using ::testing::ElementsAre;
using testing::writePair;

// What another program reading the catalogue through a read-only connection of its own sees:
// every complete Live Photo as "folder/photo + folder/movie".
std::vector<std::string> completeLivePhotosSeenByAReader(const FileLocation& library) {
  // If the read-only open fails the list stays empty. Closing is still called, since
  // sqlite3_open_v2 may hand back a handle even on failure.
  sqlite3* reader = nullptr;
  std::vector<std::string> seen;
  if (sqlite3_open_v2(Catalogue::fileIn(library).c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(reader,
                       "SELECT folder, photo_name, video_name, added_at FROM live_photos"
                       " WHERE change_set IS NULL ORDER BY photo_name",
                       -1, &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) {
      // Reads each column by its byte length rather than as a terminated C string.
      auto text = [query](int column) {
        return std::string(static_cast<const char*>(sqlite3_column_blob(query, column)),
                           sqlite3_column_bytes(query, column));
      };
      // Every complete row must carry a positive added_at.
      EXPECT_GT(sqlite3_column_int64(query, 3), 0);
      seen.push_back(text(0) + "/" + text(1) + " + " + text(0) + "/" + text(2));
    }
    sqlite3_finalize(query);
  }
  sqlite3_close_v2(reader);
  return seen;
}

// A second set runs on another thread and blocks in its before-placement hook while the reader
// looks. Only after release may IMG_2 appear.
TEST(CatalogueTest, AReaderOfItsOwnSeesEveryCompleteLivePhotoAndNothingBeingPlaced) {
  testing::TemporaryFolder temporary;
  FileLocation library = temporary.path() / "library";
  applySet(library, "day", {writePair(temporary.path() / "in", "IMG_1", "photo 1", "movie 1")});
  testing::OnceSignal placing;
  std::promise<void> goOn;
  std::shared_future<void> released = goOn.get_future().share();
  auto second = std::async(std::launch::async, [&] {
    auto assets = applySet(library, "day",
                           {writePair(temporary.path() / "in", "IMG_2", "photo 2", "movie 2")}, {},
                           [&](std::size_t) {
                             // Signals that placement began, then waits. If the set ends without
                             // reaching the hook, tell(false) below makes wait return false, so
                             // the test fails instead of hanging.
                             placing.tell(true);
                             released.wait();
                           });
    placing.tell(false);
    return assets;
  });
  ASSERT_TRUE(placing.wait());

  EXPECT_THAT(completeLivePhotosSeenByAReader(library),
              ElementsAre("day/IMG_1.JPG + day/IMG_1.MOV"));
  goOn.set_value();
  second.get();
  EXPECT_THAT(completeLivePhotosSeenByAReader(library),
              ElementsAre("day/IMG_1.JPG + day/IMG_1.MOV", "day/IMG_2.JPG + day/IMG_2.MOV"));
}

TEST(CatalogueTest, WritersInSeveralProcessesOpeningANewCatalogueAtOnceAllOpenIt) {
  // Opening switches a new catalogue to its log, which SQLite refuses at once, without waiting,
  // while another process holds the file for the same switch.
  testing::TemporaryFolder temporary;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FileLocation library = temporary.path() / ("library " + std::to_string(round));
    std::filesystem::create_directories(Catalogue::folderIn(library));
    // A start gate: each child blocks in read until the parent closes both ends, and read then
    // returns at end of file.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 4; ++writer) {
      // Children leave through _exit, with status 1 after printing any exception, so they skip the
      // test process's exit handlers.
      pid_t child = ::fork();
      if (child == 0) {
        ::close(start[1]);
        char byte;
        // Returns when the test closes its end: every writer starts at once.
        (void)!::read(start[0], &byte, 1);
        try {
          Catalogue catalogue(library, {});
        } catch (const std::exception& error) {
          std::fprintf(stderr, "%s\n", error.what());
          ::_exit(1);
        }
        ::_exit(0);
      }
      writers.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t writer : writers) {
      int status = 0;
      ::waitpid(writer, &status, 0);
      // Each of the four writers must have exited normally with status 0.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
}

}  // namespace
}  // namespace pairwell::photos
