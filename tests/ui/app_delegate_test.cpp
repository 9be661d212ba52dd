/*
 * Tests the application delegate against the fake toolkit in UiFixture, which records every call
 * in log(). Launching creates the controller and window. Open-file requests are answered at once,
 * and after launch they queue a scan that runAll later carries out against the fake photo library.
 */
#include "ui/app_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/ui_fixture.h"

namespace pairwell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// UiFixture supplies the toolkit, the main and scan queues, the photo library fake and the call
// log.
class AppDelegateTest : public ::testing::Test, protected UiFixture {
 protected:
  toolkit::Application application{toolkit};
  // application is declared first, so it exists before the delegate that is built with it.
  AppDelegate delegate{application, MainViewServices{toolkit, mainQueue, scanQueue, photos}};
};

TEST_F(AppDelegateTest, LaunchingShowsTheCentredFixedWindowInFront) {
  EXPECT_EQ(delegate.window(), nullptr);
  delegate.applicationDidFinishLaunching();
  ASSERT_NE(delegate.controller(), nullptr);
  ASSERT_NE(delegate.window(), nullptr);
  EXPECT_EQ(delegate.window()->contentViewController(), delegate.controller());

  // The window starts resizable, then its style is replaced.
  EXPECT_THAT(log(), Contains("window.setStyleMask(15)"));
  // The last six log entries must be exactly these, in this order, after the resizable style 15
  // seen earlier.
  std::vector<std::string> tail(log().end() - 6, log().end());
  EXPECT_THAT(tail,
              ElementsAre("window.setContentView(view#7, 640 x 440)", "window.setTitle(Pairwell)",
                          "window.setStyleMask(7)", "window.center()",
                          "window.makeKeyAndOrderFront()", "app.activateIgnoringOtherApps(true)"));
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed(application));
}

// Before launch, a request is replied to with 0 and nothing is queued for scanning.
TEST_F(AppDelegateTest, OpenFilesBeforeLaunchIsAnsweredAndDropped) {
  delegate.application(application, {"/photos/a.zip"});

  EXPECT_THAT(log(), ElementsAre("app.replyToOpenOrPrint(0)"));
  EXPECT_EQ(scanQueue.pendingCount(), 0u);
}

TEST_F(AppDelegateTest, OpenFilesAfterLaunchStartsOneRunThenAnswers) {
  delegate.applicationDidFinishLaunching();
  auto pair = writePair("loose", "IMG_0001");
  for (const auto& paths :
       {std::vector<std::string>{pair[0].string(), pair[1].string()}, std::vector<std::string>{}}) {
    SCOPED_TRACE(paths.size());
    log().clear();
    delegate.application(application, paths);
    ASSERT_GE(log().size(), 2u);
    EXPECT_EQ(log()[log().size() - 2], "scan.async");
    EXPECT_EQ(log().back(), "app.replyToOpenOrPrint(0)");
  }
  runAll();
  // The two runs finished in order: the pair, then the empty request that found nothing.
  EXPECT_EQ(toolkit.shownAlerts().size(), 1u);
  EXPECT_THAT(photos.log(), Contains("creationRequestForAsset"));
}

// Relative names are resolved when application() is called. The working folder is restored before
// runAll, and the pair is still found and added from its full path.
TEST_F(AppDelegateTest, RelativePathsAreTakenFromTheWorkingFolder) {
  delegate.applicationDidFinishLaunching();
  auto pair = writePair("here", "IMG_0001");
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder / "here");

  delegate.application(application, {"IMG_0001.JPG", "IMG_0001.MOV"});
  std::filesystem::current_path(previous);
  runAll();
  EXPECT_THAT(toolkit.shownAlerts(), IsEmpty());
  EXPECT_THAT(photos.log(), Contains("addResource photo " + pair[0].string() + " move=no"));
}

}  // namespace
}  // namespace pairwell::testing
