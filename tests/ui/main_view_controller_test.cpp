/*
 * Drives MainViewController through whole import runs with the UiFixture's fakes: a scan queue, a
 * main queue and a photo library that run only when a test steps them, and a view that records
 * each call as a line in log. A run starts from handle, dropZone or a confirmed file dialog, shows
 * busy and scanning text, scans on the scan queue, returns to the main queue, asks the library for
 * add access, writes one change set and ends on the main queue with tone, status, an alert on
 * failure and an offer on success. The tests check that order, that unpacked folders last until
 * writing ends and are gone by the finish, and how overlapping, stopped or ownerless runs end.
 */
#include "ui/main_view_controller.h"

#include <algorithm>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/thread_pool.h"
#include "ui/ui_fixture.h"

namespace pairwell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The status line every run shows first, right after "busy yes".
const char* const scanningText = "status 正在读取并配对文件…";

class MainViewControllerTest : public ::testing::Test, protected UiFixture {
 protected:
  // The log without the queues' entries: what the window was told, in order. (Progress reports
  // from the workers add hops of their own, as many as the work makes.)
  std::vector<std::string> viewLog() const {
    std::vector<std::string> calls;
    for (const std::string& entry : log) {
      // A plain suffix match, so a view call whose text happened to end in ".run" or ".async"
      // would be dropped too.
      if (!entry.ends_with(".async") && !entry.ends_with(".run")) {
        calls.push_back(entry);
      }
    }
    return calls;
  }

  // Built once for each test with the fixture's default library; tests that reset it check what
  // becomes of work already queued.
  std::shared_ptr<MainViewController> controller = makeController();
};

TEST_F(MainViewControllerTest, ZipWithThreePairsGoesThroughScanningAndWritingToSuccess) {
  auto zip = writeZipWithPairs("three.zip", 3);

  // handle shows busy and scanning text at once and only queues the scan; nothing is read until
  // scanQueue is stepped.
  controller->handle({zip});
  EXPECT_THAT(log, ElementsAre("busy yes", scanningText, "scan.async"));

  log.clear();
  scanQueue.runNext();
  mainQueue.drain();
  EXPECT_EQ(log.front(), "scan.run") << "the scan runs on the scan queue";
  EXPECT_THAT(viewLog(), ElementsAre("status 找到 3 张实况照片，正在写入“照片”…"));
  EXPECT_EQ(view.busy, Busy::yes);
  // The unpacked zip contents must still exist here, since the library has not yet written them.
  EXPECT_THAT(extractionFolders(), Not(IsEmpty())) << "the files must stay until written";

  log.clear();
  // The library answers now, but the controller's reply goes onto the main queue, so the view
  // hears nothing until the drain below.
  photos.runAll();
  EXPECT_THAT(viewLog(), IsEmpty()) << "the library's answer waits for the main queue";
  EXPECT_THAT(extractionFolders(), Not(IsEmpty()));
  mainQueue.drain();
  // On success the order is busy off, tone, status, then the offer of the imported stills.
  EXPECT_THAT(viewLog(),
              ElementsAre("busy no", "tone success", "status 导入成功：3 张实况照片已加入“照片”",
                          StartsWith("offerLivePhotos /")));
  EXPECT_THAT(extractionFolders(), IsEmpty());
  EXPECT_THAT(view.alerts, IsEmpty());

  // All three pairs go into a single change set, not one set for each pair.
  ASSERT_EQ(photos.changeSets().size(), 1u);
  EXPECT_EQ(photos.changeSets()[0].size(), 3u);
}

struct FailureCase {
  std::string name;
  // Which inputs the run gets: "notes" (an unsupported file), "nothing", "zip" (one pair).
  std::string inputs;
  // When set, the fake library refuses add access with this folder and errno.
  std::optional<photos::AccessDenial> denial;
  // When set, the change set fails with this exception.
  std::exception_ptr changeError;
  // Shown both as the status text and as the alert's message.
  std::string description;
  // Whether the run got as far as the writing step.
  bool wrote = false;
};

// Lets gtest name a row by its name alone in failure output.
void PrintTo(const FailureCase& row, std::ostream* out) {
  *out << row.name;
}

class ImportFailureTest : public MainViewControllerTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImportFailureTest, ShowsTheErrorInRedAndInTheAlertWithTheFoldersGone) {
  const FailureCase& row = GetParam();
  std::vector<FileLocation> paths;
  if (row.inputs == "notes") {
    paths.push_back(folder.write("notes.txt", "text"));
  } else if (row.inputs == "zip") {
    paths.push_back(writeZipWithPairs("one.zip", 1));
  }
  // Both are set before handle, so the library is configured by the time the run reaches it;
  // nullopt and nullptr leave it answering normally.
  photos.setAccessDenial(row.denial);
  photos.setChangeError(row.changeError);
  std::vector<std::vector<std::filesystem::path>> foldersWhileAlertShown;
  // Records the unpacked folders at the moment the alert is shown, so the test proves they are
  // removed before the alert, not after it is dismissed.
  view.onAlert = [&](const AlertContents&) {
    foldersWhileAlertShown.push_back(extractionFolders());
  };

  controller->handle(paths);
  // Clearing here drops busy and scanning, so the expected list starts with the writing status,
  // and only for rows that reached writing.
  log.clear();
  runAll();

  std::vector<std::string> expected;
  if (row.wrote) {
    expected.push_back("status 找到 1 张实况照片，正在写入“照片”…");
  }
  // Every failure ends with busy off, the failure tone, the description as status and an alert
  // whose title, message and button are joined by " | ".
  expected.insert(expected.end(), {"busy no", "tone failure", "status " + row.description,
                                   "alert 导入未完成 | " + row.description + " | 知道了"});
  EXPECT_EQ(viewLog(), expected);
  EXPECT_EQ(log.front(), "scan.run");
  ASSERT_EQ(foldersWhileAlertShown.size(), 1u);
  EXPECT_THAT(foldersWhileAlertShown[0], IsEmpty());
  EXPECT_THAT(view.offeredLivePhotos, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ImportFailureTest,
    ::testing::Values(
        FailureCase{"UnsupportedFile", "notes", std::nullopt, nullptr, "不支持的文件：notes.txt",
                    false},
        FailureCase{"EmptyList", "nothing", std::nullopt, nullptr,
                    "没有找到可以配对的 JPG/HEIC 与 MOV。请确认两个文件来自同一张实况照片。",
                    false},
        FailureCase{"DeniedAfterZip", "zip", photos::AccessDenial{"/home/u/Pictures", EACCES},
                    nullptr, "没有获得“照片”写入权限。无法写入文件夹“/home/u/Pictures”：没有权限。",
                    true},
        FailureCase{"ChangeSetFailed", "zip", std::nullopt,
                    std::make_exception_ptr(Error("磁盘已满")), "写入“照片”失败：磁盘已满", true}),
    [](const auto& info) { return info.param.name; });

TEST_F(MainViewControllerTest, NextRunShowsItsProgressInThePreviousOutcomesColour) {
  // An empty run fails, leaving the failure tone set.
  controller->handle({});
  runAll();
  ASSERT_EQ(view.tone, StatusTone::failure);

  log.clear();
  controller->handle(writePair("loose", "IMG_0001"));
  scanQueue.runNext();
  mainQueue.drain();
  EXPECT_EQ(view.statusText, "找到 1 张实况照片，正在写入“照片”…");
  // Progress updates the status without calling tone, so the old colour stays until the new
  // outcome.
  EXPECT_THAT(log, Not(Contains(StartsWith("tone"))));

  runAll();
  EXPECT_EQ(view.tone, StatusTone::success);
  log.clear();
  controller->handle({});
  // Even an empty run shows the scanning text synchronously before it fails later.
  EXPECT_EQ(view.statusText, "正在读取并配对文件…");
  EXPECT_THAT(log, Not(Contains(StartsWith("tone"))));
}

TEST_F(MainViewControllerTest, SuccessOffersTheImportedLivePhotosUntilTheNextRun) {
  auto pair = writePair("loose", "IMG_0001");
  controller->handle(pair);
  runAll();
  ASSERT_EQ(view.offeredLivePhotos.size(), 1u);

  log.clear();
  controller->handle({});
  // A new run withdraws the previous offer first, before it shows busy.
  EXPECT_THAT(log, ElementsAre("offerLivePhotos none", "busy yes", scanningText, "scan.async"));
  runAll();
  EXPECT_THAT(view.offeredLivePhotos, IsEmpty()) << "a failure offers nothing";
}

TEST_F(MainViewControllerTest, TheLinkOffersTheNewLivePhotosOrWhenNoneTheOnesFound) {
  using Outcome = photos::Placement::Outcome;
  auto first = writePair("loose", "IMG_0001");
  auto second = writePair("loose", "IMG_0002");
  auto third = writePair("loose", "IMG_0003");
  struct Row {
    const char* name;
    std::vector<photos::Placement> placements;
    std::vector<std::string> offered;
  };
  // Pairs marked added are offered; only when none is added are the kept ones offered, at the
  // paths they already have.
  const Row rows[] = {
      {"kept in an older folder, two added today: the new ones",
       {{Outcome::kept, "/library/2026-01-02/IMG_0001.JPG", "/library/2026-01-02/IMG_0001.MOV"},
        {Outcome::added, "/library/today/IMG_0002.JPG", "/library/today/IMG_0002.MOV"},
        {Outcome::added, "/library/today/IMG_0003.HEIC", "/library/today/IMG_0003.MOV"}},
       {"/library/today/IMG_0002.JPG", "/library/today/IMG_0003.HEIC"}},
      {"one kept beside the new one: only the new one",
       {{Outcome::added, "/library/today/IMG_0001.JPG", "/library/today/IMG_0001.MOV"},
        {Outcome::kept, "/library/today/IMG_0002.JPG", "/library/today/IMG_0002.MOV"}},
       {"/library/today/IMG_0001.JPG"}},
      {"all kept, in two folders: every one, where it is",
       {{Outcome::kept, "/library/2026-01-02/IMG_0001.JPG", "/library/2026-01-02/IMG_0001.MOV"},
        {Outcome::kept, "/library/2026-03-04/IMG_0002.JPG", "/library/2026-03-04/IMG_0002.MOV"}},
       {"/library/2026-01-02/IMG_0001.JPG", "/library/2026-03-04/IMG_0002.JPG"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    photos.setPlacements(row.placements);
    // One pair handed in for each placement the library reports.
    std::vector<FileLocation> paths;
    const std::vector<FileLocation>* pairs[] = {&first, &second, &third};
    // The row's placement count decides how many of the three pairs are handed in, in the same
    // order as the placements.
    for (std::size_t index = 0; index < row.placements.size(); ++index) {
      paths.insert(paths.end(), pairs[index]->begin(), pairs[index]->end());
    }
    controller->handle(paths);
    runAll();
    EXPECT_EQ(view.offeredLivePhotos, row.offered);
  }
}

TEST_F(MainViewControllerTest, OverlappingRunsEachEndInTheirOwnFinish) {
  auto first = writeZipWithPairs("first.zip", 2);
  auto second = writePair("loose", "IMG_0009");

  controller->handle({first});
  controller->handle(second);
  // Two handles queue two scans; neither has run yet.
  EXPECT_EQ(scanQueue.pendingCount(), 2u);

  // The first run goes all the way while the second has not been scanned yet.
  scanQueue.runNext();
  // Library and main queue are stepped in turn until both are empty, since each one's answers
  // queue work on the other.
  while (mainQueue.pendingCount() + photos.pendingCount() > 0) {
    photos.runAll();
    mainQueue.drain();
  }
  EXPECT_EQ(view.statusText, "导入成功：2 张实况照片已加入“照片”");
  // The first finish clears busy even though the second run is still queued.
  EXPECT_EQ(view.busy, Busy::no) << "the first finish ends the busy look";

  log.clear();
  runAll();
  EXPECT_THAT(log, Contains("status 找到 1 张实况照片，正在写入“照片”…"));
  EXPECT_EQ(view.statusText, "导入成功：1 张实况照片已加入“照片”");
  EXPECT_THAT(extractionFolders(), IsEmpty());
}

TEST_F(MainViewControllerTest, DropIsHandledExactlyAsReceived) {
  auto pair = writePair("loose", "IMG_0001");
  // The photo is dropped twice; the run still finds one pair and queues a single scan.
  controller->dropZone({pair[0], pair[1], pair[0]});
  EXPECT_EQ(scanQueue.pendingCount(), 1u);
  runAll();
  EXPECT_EQ(view.statusText, "导入成功：1 张实况照片已加入“照片”");
}

TEST_F(MainViewControllerTest, RunWhoseControllerIsGoneBeforeTheScanEndsSilently) {
  controller->handle(writePair("loose", "IMG_0001"));
  controller.reset();
  log.clear();

  runAll();
  // The scan still runs, but nothing from it reaches the main queue, no access is asked for, and
  // busy stays on because nothing ends it.
  EXPECT_THAT(log, ElementsAre("scan.run")) << "nothing reaches the main queue";
  EXPECT_EQ(photos.accessRequests(), 0u);
  EXPECT_EQ(view.busy, Busy::yes);
}

TEST_F(MainViewControllerTest, RunWhoseScanHasStartedIsCompletedWithoutOtherHolders) {
  controller->handle(writePair("loose", "IMG_0001"));
  scanQueue.runNext();
  // Once the scan has run, the queued work carries the run to its end even though the test no
  // longer holds the controller.
  controller.reset();

  runAll();
  EXPECT_EQ(view.statusText, "导入成功：1 张实况照片已加入“照片”");
}

TEST_F(MainViewControllerTest, FileDialogAsksForAnythingAndCancelChangesNothing) {
  controller->chooseFiles();
  EXPECT_THAT(log, ElementsAre("askForFiles 选择实况 ZIP、文件夹，或 JPG＋MOV | 导入"));

  log.clear();
  ASSERT_TRUE(view.cancelFiles());
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(scanQueue.pendingCount(), 0u);
}

TEST_F(MainViewControllerTest, ConfirmedDialogStartsOneRunWithEveryChosenItem) {
  auto photo = writePair("photos", "IMG_0001")[0];
  // The halves come from different folders; one run pairs them by name.
  auto movie = writePair("movies", "IMG_0001")[1];
  controller->chooseFiles();
  log.clear();

  ASSERT_TRUE(view.confirmFiles({photo, movie}));
  EXPECT_THAT(log, ElementsAre("busy yes", scanningText, "scan.async"));
  runAll();
  EXPECT_EQ(view.statusText, "导入成功：1 张实况照片已加入“照片”");
}

TEST_F(MainViewControllerTest, DialogAnsweredAfterTheControllerIsGoneDoesNothing) {
  controller->chooseFiles();
  controller.reset();
  log.clear();

  ASSERT_TRUE(view.confirmFiles(writePair("loose", "A")));
  // The dialog is answered on the view's side, but with the controller gone no run starts.
  EXPECT_THAT(log, IsEmpty());
}

// Where the window quits while a run is somewhere on its way.
struct StopCase {
  std::string name;
  // What has run before the stop: the scan, then the main queue's steps (writing begins), then
  // one step of the photo library.
  bool scanned;
  // Set when the main queue is drained after the scan, which is when add access is requested.
  bool writingBegun;
  bool libraryStepped;
};

void PrintTo(const StopCase& row, std::ostream* out) {
  *out << row.name;
}

class StopRunsTest : public MainViewControllerTest,
                     public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopRunsTest, RunEndsQuietlyWithItsUnpackedFilesGone) {
  const StopCase& row = GetParam();
  controller->handle({writeZipWithPairs("two.zip", 2)});
  if (row.scanned) {
    scanQueue.runNext();
  }
  if (row.writingBegun) {
    mainQueue.drain();
  }
  if (row.libraryStepped) {
    photos.runNext();
  }

  controller->stopRuns();
  log.clear();
  runAll();

  EXPECT_EQ(view.busy, Busy::no);
  EXPECT_THAT(log, Not(Contains(StartsWith("alert"))));
  EXPECT_THAT(log, Not(Contains(StartsWith("tone"))));
  EXPECT_THAT(extractionFolders(), IsEmpty());
  // Access is requested only if writing had begun before the stop; a stop before writing means the
  // library is never asked.
  EXPECT_EQ(photos.accessRequests() > 0, row.writingBegun) << "nothing is written once stopped";
}

INSTANTIATE_TEST_SUITE_P(Stops, StopRunsTest,
                         ::testing::Values(StopCase{"BeforeTheScan", false, false, false},
                                           StopCase{"BeforeWriting", true, false, false},
                                           StopCase{"WhileWriting", true, true, true}),
                         [](const auto& info) { return info.param.name; });

// A photo library whose answers are lost: its access requests run on a worker that throws, as if
// the library had failed inside, and nobody calls back.
class LosingPhotoLibrary : public photos::PhotoLibrary {
 public:
  void requestAddAccess(std::function<void(std::optional<photos::AccessDenial>)>) override {
    // The throw happens on the worker thread and the callback is dropped, so the controller never
    // gets an answer and still has to end the run.
    workers.async([] { throw std::runtime_error("lost"); });
  }
  void addLivePhotos(std::vector<LivePhotoPair>, photos::ChangeOptions,
                     std::function<void(photos::ChangeOutcome)>) override {
    // Never reached in these tests, because access is either never answered or already thrown.
    throw std::logic_error("never asked");
  }

  // A single worker; the test waits on it so the throw has happened before the queues are stepped.
  ThreadPool workers{1};
};

// A photo library that fails the call itself.
class ThrowingPhotoLibrary : public photos::PhotoLibrary {
 public:
  void requestAddAccess(std::function<void(std::optional<photos::AccessDenial>)>) override {
    // Throws synchronously from inside the controller's access request during the main queue
    // drain.
    throw Error("磁盘已满");
  }
  void addLivePhotos(std::vector<LivePhotoPair>, photos::ChangeOptions,
                     std::function<void(photos::ChangeOutcome)>) override {
    throw std::logic_error("never asked");
  }
};

TEST_F(MainViewControllerTest, WritingStepLostOrThrownStillEndsTheRunOnceWithAFailure) {
  struct Row {
    const char* name;
    std::function<std::unique_ptr<photos::PhotoLibrary>()> library;
    std::string description;
  };
  const Row rows[] = {
      {"lost on a worker", [] { return std::make_unique<LosingPhotoLibrary>(); }, "未知错误"},
      {"thrown by the call", [] { return std::make_unique<ThrowingPhotoLibrary>(); }, "磁盘已满"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<photos::PhotoLibrary> library = row.library();
    view.alerts.clear();
    // library is declared before failing, so it outlives the controller that refers to it.
    auto failing = makeController(*library);
    failing->handle({writeZipWithPairs("one.zip", 1)});
    scanQueue.runNext();
    mainQueue.drain();
    // Only the losing library runs a worker; the test waits for it to go idle so that runAll sees
    // a settled state.
    if (auto* losing = dynamic_cast<LosingPhotoLibrary*>(library.get())) {
      losing->workers.waitUntilIdle();
    }
    runAll();

    EXPECT_EQ(view.busy, Busy::no);
    // The lost answer gives the generic unknown-error text, while the thrown Error gives its own
    // message, as status and as alert.
    EXPECT_EQ(view.statusText, row.description);
    EXPECT_THAT(view.alerts, ElementsAre(AlertContents{"导入未完成", row.description, "知道了"}));
    EXPECT_THAT(extractionFolders(), IsEmpty());
  }
}

}  // namespace
}  // namespace pairwell::testing
