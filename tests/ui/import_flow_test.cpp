/*
 * Checks MainViewController's import run through UiFixture, which supplies a recording toolkit, a
 * scan queue and a main queue that the test runs by hand, a recording photo library and a
 * temporary folder. handle(locations) disables the button, starts the progress, shows the scanning
 * text and posts a scan. The scan's result comes back on the main queue, which shows the count
 * found and starts the writing. The writing's answer comes back on the main queue too, and it
 * stops the progress, enables the button and shows success in green or failure in red with an
 * alert. The tests step the queues task by task to check each stage, and check that extraction
 * folders last until writing ends and are gone before any alert.
 */
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/ui_fixture.h"

namespace pairwell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The status line that handle sets at once, before anything has run.
const char* const scanningText = "status.setStringValue(正在读取并配对文件…)";

// A new controller for each test, wired to the fixture's button, progress and status.
class ImportFlowTest : public ::testing::Test, protected UiFixture {
 protected:
  std::shared_ptr<MainViewController> controller = makeController();
};

TEST_F(ImportFlowTest, ZipWithThreePairsGoesThroughScanningAndWritingToSuccess) {
  auto zip = writeZipWithPairs("three.zip", 3);

  // handle does only this much on its own: the four entries below, and then nothing until the
  // queues run.
  controller->handle({zip});
  EXPECT_THAT(log(), ElementsAre("button.setEnabled(false)", "progress.startAnimation()",
                                 scanningText, "scan.async"));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(progress->isAnimating());

  log().clear();
  // One scan task, then one main task: the scan posts to the main queue, and that task shows the
  // count of 3 and starts the writing. The button stays disabled and the progress keeps running.
  scanQueue.runNext();
  mainQueue.runNext();
  EXPECT_THAT(log(), ElementsAre("scan.run", "main.async", "main.run",
                                 "status.setStringValue(找到 3 张实况照片，正在写入“照片”…)"));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(progress->isAnimating());
  EXPECT_THAT(extractionFolders(), Not(IsEmpty())) << "the files must stay until written";

  log().clear();
  // Runs the rest, including the photo library's writing, whose answer returns through one more
  // main hop.
  runAll();
  EXPECT_THAT(log(), ElementsAre("main.async", "main.run", "progress.stopAnimation()",
                                 "button.setEnabled(true)", "status.setTextColor(systemGreenColor)",
                                 "status.setStringValue(导入成功：3 张实况照片已加入“照片”)"));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(progress->isAnimating());
  EXPECT_THAT(extractionFolders(), IsEmpty());
  EXPECT_THAT(toolkit.shownAlerts(), IsEmpty());

  std::vector<std::string> library = photos.log();
  // One creation request for each of the 3 pairs.
  EXPECT_EQ(std::count(library.begin(), library.end(), "creationRequestForAsset"), 3);
}

// One row for each way a run can fail; the test below builds its expected log from the row.
struct FailureCase {
  std::string name;
  // Which inputs the run gets: "notes" (an unsupported file), "nothing", "zip" (one pair).
  std::string inputs;
  // The authorisation the recording photo library reports, and whether its change set succeeds.
  photos::AuthorizationStatus status = photos::statusAuthorized;
  bool changesSucceed = true;
  // Expected both as the red status text and as the alert's informative text.
  std::string description;
  // Whether the run got as far as the writing step.
  bool wrote = false;
};

// Makes gtest print a row by its name.
void PrintTo(const FailureCase& row, std::ostream* out) {
  *out << row.name;
}

class ImportFailureTest : public ImportFlowTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImportFailureTest, ShowsTheErrorInRedAndInTheAlertWithTheFoldersGone) {
  const FailureCase& row = GetParam();
  std::vector<FileLocation> urls;
  // "nothing" leaves the list empty, which fails at pairing; "notes" is a file of a type that is
  // not supported.
  if (row.inputs == "notes") {
    urls.push_back(folder.write("notes.txt", "text"));
  } else if (row.inputs == "zip") {
    urls.push_back(writeZipWithPairs("one.zip", 1));
  }
  photos.setStatus(row.status);
  photos.setChangeResult(row.changesSucceed);
  std::vector<std::vector<std::filesystem::path>> foldersWhileAlertShown;
  // Takes a snapshot of the extraction folders at the moment the alert shows, which proves they
  // are removed before the modal alert and not after it.
  toolkit.onAlert([&](const toolkit::AlertContents&) {
    foldersWhileAlertShown.push_back(extractionFolders());
  });

  controller->handle(urls);
  // Cleared after handle, so the expected log starts at the scan.
  log().clear();
  runAll();

  std::vector<std::string> expected = {"scan.run", "main.async", "main.run"};
  // Only runs that reached the writing show the count found, and they take one more main hop
  // before they finish.
  if (row.wrote) {
    expected.insert(expected.end(), {"status.setStringValue(找到 1 张实况照片，正在写入“照片”…)",
                                     "main.async", "main.run"});
  }
  // The finish is the same as on success except for red and the row's text. A warning alert with a
  // fixed title, the same text and one button follows it.
  expected.insert(
      expected.end(),
      {"progress.stopAnimation()", "button.setEnabled(true)", "status.setTextColor(systemRedColor)",
       "status.setStringValue(" + row.description + ")", "alert.setAlertStyle(warning)",
       "alert.setMessageText(导入未完成)", "alert.setInformativeText(" + row.description + ")",
       "alert.addButtonWithTitle(知道了)", "alert.runModal()"});
  EXPECT_EQ(log(), expected);
  // ASSERT first, so that index 0 below exists; exactly one alert per failed run.
  ASSERT_EQ(foldersWhileAlertShown.size(), 1u);
  EXPECT_THAT(foldersWhileAlertShown[0], IsEmpty());
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(progress->isAnimating());
}

// DeniedAfterZip shows that permission is checked only at the writing step: the zip is scanned and
// counted first. The last argument names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Failures, ImportFailureTest,
    ::testing::Values(
        FailureCase{"UnsupportedFile", "notes", photos::statusAuthorized, true,
                    "不支持的文件：notes.txt", false},
        FailureCase{"EmptyList", "nothing", photos::statusAuthorized, true,
                    "没有找到可以配对的 JPG/HEIC 与 MOV。请确认两个文件来自同一张实况照片。",
                    false},
        FailureCase{"DeniedAfterZip", "zip", photos::statusDenied, true,
                    "没有获得“照片”写入权限。请到“系统设置 → 隐私与安全性 → 照片”中允许访问。",
                    true},
        FailureCase{"ChangeSetFailed", "zip", photos::statusAuthorized, false,
                    "写入“照片”失败：未知错误", true}),
    [](const auto& info) { return info.param.name; });

// The colour changes only when a run finishes. The scanning text and the count text keep the
// previous outcome's colour: red after the empty-list failure, and green after a success.
TEST_F(ImportFlowTest, NextRunShowsItsProgressInThePreviousOutcomesColour) {
  controller->handle({});
  runAll();
  ASSERT_EQ(status->textColor(), toolkit::Color::systemRedColor());

  // writePair's result is the list of the pair's locations, passed straight to handle.
  controller->handle(writePair("loose", "IMG_0001"));
  scanQueue.runNext();
  mainQueue.runNext();
  EXPECT_EQ(status->stringValue(), "找到 1 张实况照片，正在写入“照片”…");
  EXPECT_EQ(status->textColor(), toolkit::Color::systemRedColor());

  runAll();
  EXPECT_EQ(status->textColor(), toolkit::Color::systemGreenColor());
  controller->handle({});
  EXPECT_EQ(status->stringValue(), "正在读取并配对文件…");
  EXPECT_EQ(status->textColor(), toolkit::Color::systemGreenColor());
}

TEST_F(ImportFlowTest, OverlappingRunsEachEndInTheirOwnFinish) {
  auto first = writeZipWithPairs("first.zip", 2);
  auto second = writePair("loose", "IMG_0009");

  controller->handle({first});
  controller->handle(second);
  EXPECT_EQ(scanQueue.pendingCount(), 2u);

  // The first run goes all the way while the second has not been scanned yet.
  scanQueue.runNext();
  while (mainQueue.pendingCount() + photos.pendingCount() > 0) {
    photos.runAll();
    mainQueue.drain();
  }
  EXPECT_EQ(status->stringValue(), "导入成功：2 张实况照片已加入“照片”");
  // Each finish enables the button on its own, with no count of the runs still open.
  EXPECT_TRUE(button->isEnabled()) << "the first finish enables the button";
  EXPECT_FALSE(progress->isAnimating());

  log().clear();
  runAll();
  EXPECT_THAT(log(), Contains("status.setStringValue(找到 1 张实况照片，正在写入“照片”…)"));
  EXPECT_EQ(status->stringValue(), "导入成功：1 张实况照片已加入“照片”");
  EXPECT_THAT(extractionFolders(), IsEmpty());
}

// Dropping the controller before its scan runs: the scan still runs but posts nothing to the main
// queue, and nothing is written.
TEST_F(ImportFlowTest, RunWhoseControllerIsGoneBeforeTheScanEndsSilently) {
  controller->handle(writePair("loose", "IMG_0001"));
  controller.reset();
  log().clear();

  runAll();
  EXPECT_THAT(log(), ElementsAre("scan.run"));
  EXPECT_THAT(photos.log(), IsEmpty());
}

// Once the scan has run, the work it posted finishes the run to success even though the test has
// dropped its controller.
TEST_F(ImportFlowTest, RunWhoseScanHasStartedIsCompletedWithoutOtherHolders) {
  controller->handle(writePair("loose", "IMG_0001"));
  scanQueue.runNext();
  controller.reset();

  runAll();
  EXPECT_EQ(status->stringValue(), "导入成功：1 张实况照片已加入“照片”");
}

TEST_F(ImportFlowTest, OpenPanelAsksForAnythingAndCancelChangesNothing) {
  button->performClick();
  EXPECT_THAT(log(),
              ElementsAre("panel.setTitle(选择实况 ZIP、文件夹，或 JPG＋MOV)",
                          "panel.setPrompt(导入)", "panel.setAllowsMultipleSelection(true)",
                          "panel.setCanChooseDirectories(true)", "panel.setCanChooseFiles(true)",
                          "panel.setResolvesAliases(true)", "panel.beginWithCompletionHandler()"));

  log().clear();
  // answerOpenPanel reports whether a panel was waiting. Cancel logs nothing, queues no scan and
  // leaves the status at its initial text.
  ASSERT_TRUE(toolkit.answerOpenPanel(toolkit::ModalResponse::cancel, {}));
  EXPECT_THAT(log(), IsEmpty());
  EXPECT_EQ(scanQueue.pendingCount(), 0u);
  EXPECT_EQ(status->stringValue(), "等待导入");
}

TEST_F(ImportFlowTest, ConfirmedPanelStartsOneRunWithEveryChosenItem) {
  // Index 0 of a pair is the photo and index 1 the movie. Taking them from different folders shows
  // that one run pairs items across the chosen places.
  auto photo = writePair("photos", "IMG_0001")[0];
  auto movie = writePair("movies", "IMG_0001")[1];
  button->performClick();
  log().clear();

  ASSERT_TRUE(toolkit.answerOpenPanel(toolkit::ModalResponse::ok, {photo, movie}));
  EXPECT_THAT(log(), ElementsAre("button.setEnabled(false)", "progress.startAnimation()",
                                 scanningText, "scan.async"));
  runAll();
  EXPECT_EQ(status->stringValue(), "导入成功：1 张实况照片已加入“照片”");
}

// The toolkit still finds the panel to answer, but with the controller gone nothing happens.
TEST_F(ImportFlowTest, PanelAnsweredAfterTheControllerIsGoneDoesNothing) {
  button->performClick();
  controller.reset();
  log().clear();

  ASSERT_TRUE(toolkit.answerOpenPanel(toolkit::ModalResponse::ok, writePair("loose", "A")));
  EXPECT_THAT(log(), IsEmpty());
}

TEST_F(ImportFlowTest, DisabledButtonOpensNoPanel) {
  // handle({}) leaves the button disabled until the queues run, so the click below is made on a
  // disabled button.
  controller->handle({});
  log().clear();

  button->performClick();
  EXPECT_THAT(log(), IsEmpty());
  EXPECT_EQ(toolkit.pendingOpenPanelCount(), 0u);
}

}  // namespace
}  // namespace pairwell::testing
