// Where the windows open: fitted to their screen's free area, and where they were left on it.
#include "ui/qt/window_placement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include "ui/qt/import_window.h"

namespace pairwell {
namespace {

// fittedWindow centres the window with its frame, not the bare window. In the first row plain
// centring would put y at 200; the expected 212 moves it down because the frame's top, the title
// bar, is taller than its bottom. When the preferred size does not fit, the window shrinks to what
// the area leaves after kFrameAllowance, never below the minimum. The last row keeps the minimum
// and lands the frame's corner on the area's corner.
TEST(FittedWindowTest, FitsThePreferredSizeAndItsFrameIntoTheFreeAreaCentred) {
  struct Row {
    const char* name;
    QRect area;
    QSize preferred;
    QSize minimum;
    QRect window;
  } rows[] = {
      {"room to spare", QRect(0, 0, 1920, 1080), QSize(960, 680), QSize(400, 300),
       QRect(480, 212, 960, 680)},
      {"a panel at the top and the left", QRect(64, 32, 1856, 1048), QSize(960, 680),
       QSize(400, 300), QRect(512, 228, 960, 680)},
      {"1024 x 768 at twice the size", QRect(0, 0, 512, 384), QSize(640, 440), QSize(480, 340),
       QRect(8, 32, 496, 344)},
      {"smaller than the least it takes: the title bar stays on", QRect(0, 0, 400, 300),
       QSize(640, 440), QSize(480, 340), QRect(8, 32, 480, 340)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QRect window = fittedWindow(row.area, row.preferred, row.minimum);
    EXPECT_EQ(window, row.window);
    // The frame: half the allowance's width on the left, right and bottom, and the rest of its
    // height on top.
    QRect frame = window.adjusted(-kFrameAllowance.width() / 2,
                                  -(kFrameAllowance.height() - kFrameAllowance.width() / 2),
                                  kFrameAllowance.width() / 2, kFrameAllowance.width() / 2);
    // The frame's containment is only required where the minimum plus the frame fits; that leaves
    // out the last row.
    if (row.minimum.width() + kFrameAllowance.width() <= row.area.width()) {
      EXPECT_TRUE(row.area.contains(frame)) << "the frame too";
    }
  }
}

class WindowPlacementTest : public ::testing::Test {
 protected:
  // Settings are cleared before and after, so no kept place leaks in from another test or run.
  WindowPlacementTest() { QSettings().clear(); }
  ~WindowPlacementTest() override { QSettings().clear(); }

  QScreen& screen() const { return *QGuiApplication::primaryScreen(); }
};

TEST_F(WindowPlacementTest, AWindowOpensWhereItWasLeftOnTheSameScreen) {
  QRect left;
  {
    QWidget window(nullptr, Qt::Window);
    window.setMinimumSize(200, 150);
    // With nothing kept yet, placeWindow reports no and takes the requested size.
    EXPECT_EQ(placeWindow(window, QStringLiteral("tried"), QSize(400, 300)), Remembered::no);
    EXPECT_EQ(window.size(), QSize(400, 300)) << "nothing kept yet: the size asked for";
    window.show();
    // Moved after show, so the kept place is the changed geometry, saved before the widget is
    // destroyed.
    window.setGeometry(60, 70, 320, 240);
    left = window.geometry();
    rememberPlacement(window, QStringLiteral("tried"));
  }
  // Kept under "windows/" plus the per-screen key.
  EXPECT_TRUE(QSettings().contains(QStringLiteral("windows/") +
                                   placementKey(QStringLiteral("tried"), screen())));

  QWidget again(nullptr, Qt::Window);
  EXPECT_EQ(placeWindow(again, QStringLiteral("tried"), QSize(400, 300)), Remembered::yes);
  again.show();
  EXPECT_EQ(again.geometry(), left);

  QWidget other(nullptr, Qt::Window);
  EXPECT_EQ(placeWindow(other, QStringLiteral("another"), QSize(400, 300)), Remembered::no)
      << "each window keeps its own place";
}

TEST_F(WindowPlacementTest, APlaceKeptPerScreenByItsNameAndSize) {
  QSize size = screen().geometry().size();
  // A screen of 1920 x 1080 gives "library/" followed by its name, "@1920x1080".
  EXPECT_EQ(
      placementKey(QStringLiteral("library"), screen()),
      QStringLiteral("library/%1@%2x%3").arg(screen().name()).arg(size.width()).arg(size.height()));
}

TEST_F(WindowPlacementTest, APlaceOffEveryScreenFallsBackToFitting) {
  {
    QWidget window(nullptr, Qt::Window);
    window.show();
    // Far off any screen.
    window.setGeometry(20000, 20000, 320, 240);
    rememberPlacement(window, QStringLiteral("tried"));
  }
  QWidget again(nullptr, Qt::Window);
  placeWindow(again, QStringLiteral("tried"), QSize(400, 300));
  again.show();
  // The fallback only has to overlap the free area.
  EXPECT_TRUE(screen().availableGeometry().intersects(again.frameGeometry()))
      << "at " << again.frameGeometry().x() << ", " << again.frameGeometry().y();
}

TEST_F(WindowPlacementTest, AWindowNeverShownLeavesNoPlaceAndOneKeptTooLargeIsFitted) {
  {
    QWidget hidden(nullptr, Qt::Window);
    hidden.setGeometry(0, 0, 2000, 2000);
    rememberPlacement(hidden, QStringLiteral("tried"));
  }
  // A window that was never shown stores nothing, not even a key.
  EXPECT_TRUE(QSettings().allKeys().isEmpty()) << "a window that never showed was left nowhere";

  QRect area = screen().availableGeometry();
  {
    QWidget window(nullptr, Qt::Window);
    window.show();
    // Stored larger than the free area by 200 x 100.
    window.setGeometry(area.x(), area.y(), area.width() + 200, area.height() + 100);
    rememberPlacement(window, QStringLiteral("tried"));
  }
  QWidget again(nullptr, Qt::Window);
  EXPECT_EQ(placeWindow(again, QStringLiteral("tried"), QSize(400, 300)), Remembered::yes);
  // A remembered size that is too large is cut to the area less the frame allowance, and the place
  // still counts as remembered.
  EXPECT_LE(again.width(), area.width() - kFrameAllowance.width());
  EXPECT_LE(again.height(), area.height() - kFrameAllowance.height());
  again.show();
  EXPECT_TRUE(area.contains(again.geometry()));
}

// Run alone on a 1024 x 768 screen at twice the size (QT_SCALE_FACTOR=2; see CMakeLists.txt), where
// 512 x 384 is all there is to lay the windows out in.
class SmallScreenTest : public WindowPlacementTest {
 protected:
  void SetUp() override {
    // Fails the whole fixture unless the test runs on the small screen.
    ASSERT_EQ(screen().availableGeometry().size(), QSize(512, 384)) << "the small screen alone";
  }
};

TEST_F(SmallScreenTest, TheImportWindowOpensInsideTheScreenAndCanBeMadeSmallEnough) {
  ImportWindow window;
  window.showCentred();
  QRect area = screen().availableGeometry();
  // The whole frame, title bar included, must lie inside the free area.
  EXPECT_TRUE(area.contains(window.frameGeometry()))
      << window.frameGeometry().width() << " x " << window.frameGeometry().height();
  EXPECT_LE(window.minimumWidth(), area.width());
  EXPECT_LE(window.minimumHeight(), area.height());
  // Its column still shows whole: the drop zone gave up height, not the button or the status.
  for (const char* name : {"heading", "dropZone", "chooseButton", "statusLine"}) {
    SCOPED_TRACE(name);
    // Found by object name; each must exist and lie wholly inside the window, so the shrinking
    // came from the drop zone alone.
    QWidget* piece = window.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(window.rect().contains(piece->geometry()));
  }
}

}  // namespace
}  // namespace pairwell
