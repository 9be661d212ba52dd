/*
 * Drives ImportRun::start end to end over the real disk library. A run scans its inputs on a scan
 * queue, extracting archives under inputs_/tmp, then writes the pairs through PhotosImporter. It
 * tells its requester on the main queue how many pairs it is writing and, at the end, the outcome.
 * Told records each call, so the tests can check the placements, that extracted folders are gone
 * before the outcome arrives, and that a failed scan or a cancellation writes nothing. A
 * ManualQueue lets a test stop between the scan and the write, and one test shows that a run whose
 * requester has expired tells nothing.
 */
#include "library/import_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "library/store/change_set.h"
#include "library/store/disk_photo_library.h"
#include "library/store/test_files.h"
#include "platform/queues/run_loop_queue.h"
#include "support/manual_queue.h"
#include "support/workers.h"
#include "support/zip_writer.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

// Runs over the real on-disk library in a fresh folder, with this thread running the main queue.
class ImportRunTest : public ::testing::Test {
 protected:
  // What one run told its requester, in order.
  struct Told {
    // The pair count from each writing callback, in arrival order.
    std::vector<std::size_t> writing;
    std::optional<ImportResult> finished;
    // The extraction folders that still existed when the outcome arrived.
    std::vector<FileLocation> unpackedAtFinish;
  };

  // Starts a run for `urls` with `scanQueue` running its scan.
  std::shared_ptr<Told> start(std::vector<FileLocation> urls, TaskQueue& scanQueue) {
    // Shared so that both callbacks and the caller see the same record; it is also passed as the
    // run's requester.
    auto told = std::make_shared<Told>();
    ImportRun::start({scanner_, importer_, mainQueue_, scanQueue},
                     {std::move(urls), {}, cancellation_},
                     {told, [told](std::size_t pairs) { told->writing.push_back(pairs); },
                      [this, told](ImportResult result) {
                        // Snapshot taken inside the outcome callback, so an empty list proves
                        // cleanup happened before reporting.
                        told->unpackedAtFinish = unpackedFolders();
                        told->finished = std::move(result);
                      }});
    return told;
  }

  // Runs `urls` to their outcome.
  Told run(std::vector<FileLocation> urls) {
    std::shared_ptr<Told> told = start(std::move(urls), testing::workers());
    // Pumps the main queue on this thread until the outcome callback has run.
    mainQueue_.runUntil([&] { return told->finished.has_value(); });
    return *told;
  }

  std::vector<FileLocation> unpackedFolders() const {
    std::vector<FileLocation> folders;
    // The extraction root inside the tmp folder given to ZipExtractor; if it does not exist yet,
    // the list is empty.
    FileLocation root = inputs_ / "tmp/korvald-pairwell";
    if (std::filesystem::exists(root)) {
      for (const auto& entry : std::filesystem::directory_iterator(root)) {
        folders.push_back(entry.path());
      }
    }
    return folders;
  }

  // A file's path in today's day folder of the library.
  std::string day(const std::string& name) const {
    return (library_ / testing::today() / name).native();
  }

  testing::TemporaryFolder inputs_;
  testing::TemporaryFolder base_;
  // Kept under base_, apart from inputs_, so unpackedFolders never sees library files.
  FileLocation library_ = base_ / "Pictures/Pairwell";
  queues::RunLoopQueue mainQueue_;
  // The scanner extracts archives into inputs_/tmp, which unpackedFolders inspects.
  PairScanner scanner_{ZipExtractor(testing::workers(), inputs_.makeFolder("tmp"))};
  photos::DiskPhotoLibrary photos_{library_, testing::workers()};
  PhotosImporter importer_{photos_, mainQueue_};
  // Shared with every started run; request() stops runs that have not finished.
  std::shared_ptr<Cancellation> cancellation_ = std::make_shared<Cancellation>();
};

TEST_F(ImportRunTest, WritesAnArchivesPairsAndRemovesWhatItUnpackedBeforeReporting) {
  FileLocation zip = inputs_ / "live.zip";
  testing::writeZip(zip, {{"IMG_1.JPG", "photo 1"},
                          {"IMG_1.MOV", "movie 1"},
                          {"IMG_2.HEIC", "photo 2"},
                          {"IMG_2.MOV", "movie 2"}});

  Told told = run({zip});

  // One writing report, with the archive's two pairs.
  EXPECT_THAT(told.writing, ElementsAre(2u));
  ASSERT_TRUE(told.finished->succeeded()) << told.finished->errorDescription();
  EXPECT_EQ(told.finished->count(), 2);
  using Outcome = photos::Placement::Outcome;
  EXPECT_THAT(told.finished->placements(),
              ElementsAre(photos::Placement{Outcome::added, day("IMG_1.JPG"), day("IMG_1.MOV")},
                          photos::Placement{Outcome::added, day("IMG_2.HEIC"), day("IMG_2.MOV")}));
  EXPECT_EQ(testing::readFile(day("IMG_2.MOV")), "movie 2");
  EXPECT_THAT(told.unpackedAtFinish, IsEmpty());

  // Importing the same archive again must keep the files already in the library instead of adding
  // copies.
  Told again = run({zip});
  ASSERT_TRUE(again.finished->succeeded());
  EXPECT_EQ(again.finished->placements()[0].outcome, Outcome::kept);
}

TEST_F(ImportRunTest, AScanThatFailsIsReportedWithoutWriting) {
  Told told = run({inputs_.write("notes.txt", "text")});

  EXPECT_THAT(told.writing, IsEmpty());
  ASSERT_FALSE(told.finished->succeeded());
  EXPECT_EQ(told.finished->errorDescription(), "不支持的文件：notes.txt");
  // A failed scan must not even create the library folder.
  EXPECT_FALSE(std::filesystem::exists(library_));
}

TEST_F(ImportRunTest, AStopAfterTheScanWritesNothingAndRemovesWhatWasUnpacked) {
  FileLocation zip = inputs_ / "live.zip";
  testing::writeZip(zip, {{"IMG_1.JPG", "photo 1"}, {"IMG_1.MOV", "movie 1"}});
  ManualQueue scanQueue;
  std::shared_ptr<Told> told = start({zip}, scanQueue);
  // Runs only the scan task; the write has not started yet.
  ASSERT_TRUE(scanQueue.runNext());
  ASSERT_EQ(unpackedFolders().size(), 1u) << "the scan is done and its files wait to be written";

  // Cancelling here, between scan and write, must still remove the extracted folder.
  cancellation_->request();
  mainQueue_.runUntil([&] { return told->finished.has_value(); });

  EXPECT_THAT(told->writing, IsEmpty());
  EXPECT_TRUE(isCancellation(told->finished->error()));
  EXPECT_THAT(told->unpackedAtFinish, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(library_ / testing::today()));
}

TEST_F(ImportRunTest, ARequesterGoneBeforeTheScanEndsTheRunUntold) {
  inputs_.write("p/a.jpg", "photo");
  inputs_.write("p/a.mov", "movie");
  ManualQueue scanQueue;
  bool told = false;
  {
    // The requester lives only inside this block, so it has expired before the scan runs.
    auto requester = std::make_shared<int>(0);
    ImportRun::start(
        {scanner_, importer_, mainQueue_, scanQueue}, {{inputs_ / "p"}, {}, cancellation_},
        {requester, [&](std::size_t) { told = true; }, [&](const ImportResult&) { told = true; }});
  }
  ASSERT_TRUE(scanQueue.runNext());
  // Delivers whatever the scan posted to the main queue; neither callback may fire.
  mainQueue_.runPending();

  EXPECT_FALSE(told);
  EXPECT_FALSE(std::filesystem::exists(library_));
}

}  // namespace
}  // namespace pairwell
