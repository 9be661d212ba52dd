// The delegate with the real window, manual queues and a recording photo library.
#include "ui/qt/app_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "library/recording_photo_library.h"
#include "library/store/change_set_helpers.h"
#include "support/manual_queue.h"
#include "support/temporary_folder.h"
#include "support/workers.h"
#include "ui/qt/drop_zone_view.h"
#include "ui/qt/library_grid_model.h"
#include "ui/qt/library_grid_view.h"
#include "ui/qt/open_dialog.h"
#include "ui/recording_file_manager.h"

namespace pairwell {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

class AppDelegateTest : public ::testing::Test {
 protected:
  // Draining one queue can put work on another, so the loop repeats until all three are empty at
  // the same time. Within each round, scan work runs first, then the library's, then the main
  // queue's.
  void runAll() {
    while (scanQueue.pendingCount() + mainQueue.pendingCount() + photos.pendingCount() > 0) {
      scanQueue.drain();
      photos.runAll();
      mainQueue.drain();
    }
  }
  // Looks the label up by object name on every call. It needs a launched window, because before
  // launch window() is null.
  std::string status() const {
    return delegate.window()
        ->findChild<QLabel*>(QStringLiteral("statusLine"))
        ->text()
        .toStdString();
  }
  // The photos of every Live Photo handed to the library so far.
  std::vector<std::string> photosHandedOver() const {
    std::vector<std::string> handed;
    // Each change set is one hand-over to the library; the photo paths of its pairs are flattened
    // in that order.
    for (const auto& set : photos.changeSets()) {
      for (const LivePhotoPair& pair : set) {
        handed.push_back(pair.photo.native());
      }
    }
    return handed;
  }
  // Writes IMG_0001.JPG and IMG_0001.MOV in `where`; returns their paths.
  std::vector<std::string> writePair(const std::string& where) {
    return {folder.write(where + "/IMG_0001.JPG", "photo").native(),
            folder.write(where + "/IMG_0001.MOV", "movie").native()};
  }

  ManualQueue mainQueue;
  ManualQueue scanQueue;
  photos::RecordingPhotoLibrary photos;
  testing::TemporaryFolder folder;
  // The scanner runs on the shared test workers and reaches the delegate through the services,
  // together with the queues and the library.
  PairScanner scanner{testing::workers()};
  testing::RecordingFileManager fileManager;
  // Declared after everything it uses, so all of those are constructed before it and destroyed
  // after it.
  AppDelegate delegate{MainViewServices{mainQueue, scanQueue, photos, scanner}};
};

TEST_F(AppDelegateTest, LaunchingShowsTheCentredWindowInFront) {
  // No window exists until launch.
  EXPECT_EQ(delegate.window(), nullptr);
  delegate.applicationDidFinishLaunching();
  ImportWindow* window = delegate.window();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(delegate.controller(), nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle().toStdString(), "Pairwell");
  EXPECT_EQ(window->size(), QSize(640, 440));
  QRect screen = window->screen()->availableGeometry();
  QRect frame = window->frameGeometry();
  // This is zero when the frame's margins on either side of the available area match; a tolerance
  // of 1 allows for an odd leftover pixel.
  EXPECT_LE(std::abs(2 * (frame.x() - screen.x()) + frame.width() - screen.width()), 1);
  EXPECT_LE(std::abs(2 * (frame.y() - screen.y()) + frame.height() - screen.height()), 1);
}

TEST_F(AppDelegateTest, OpenFilesBeforeLaunchIsDropped) {
  // Files opened before launch are ignored: no scan is queued.
  delegate.openFiles({"/photos/a.zip"});
  EXPECT_EQ(scanQueue.pendingCount(), 0u);
}

TEST_F(AppDelegateTest, EachOpenFilesRequestIsOneRunAfterLaunch) {
  delegate.applicationDidFinishLaunching();
  std::vector<std::string> pair = writePair("loose");
  // The second request is empty, yet it still counts as a run of its own.
  for (const auto& paths : {pair, std::vector<std::string>{}}) {
    SCOPED_TRACE(paths.size());
    delegate.openFiles(paths);
    EXPECT_EQ(status(), "正在读取并配对文件…");
    EXPECT_EQ(scanQueue.pendingCount(), 1u);
    // Running the scan at once leaves the rest of the run queued, and the next openFiles call
    // still queues exactly one scan of its own.
    scanQueue.runNext();
  }
  // The two runs end in order: the pair, then the empty request that found nothing.
  int alerts = 0;
  runAll();
  // Only visible boxes count, since a dismissed alert would be hidden.
  for (auto* box : delegate.window()->findChildren<QMessageBox*>()) {
    alerts += box->isVisible() ? 1 : 0;
  }
  EXPECT_EQ(alerts, 1);
  EXPECT_THAT(photosHandedOver(), Contains(pair[0]));
}

TEST_F(AppDelegateTest, RelativePathsAreTakenFromTheWorkingFolder) {
  delegate.applicationDidFinishLaunching();
  std::vector<std::string> pair = writePair("here");
  auto previous = std::filesystem::current_path();
  // The working folder changes only around openFiles and is restored before the scan runs. A pass
  // therefore shows that relative paths are resolved when the request is made.
  std::filesystem::current_path(folder / "here");
  delegate.openFiles({"IMG_0001.JPG", "IMG_0001.MOV"});
  std::filesystem::current_path(previous);

  runAll();
  EXPECT_EQ(status(), "导入成功：1 张实况照片已加入“照片”");
  EXPECT_THAT(photosHandedOver(), Contains(pair[0]));
}

TEST_F(AppDelegateTest, WindowDropsAndButtonReachTheImportFlow) {
  delegate.applicationDidFinishLaunching();
  std::vector<std::string> pair = writePair("loose");
  QMimeData data;
  // Two local file URLs, as a drag from a file manager would carry.
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(pair[0])),
                QUrl::fromLocalFile(QString::fromStdString(pair[1]))});
  DropZoneView* zone = delegate.window()->dropZone();
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(zone, &drop);
  EXPECT_EQ(scanQueue.pendingCount(), 1u);
  runAll();
  EXPECT_EQ(status(), "导入成功：1 张实况照片已加入“照片”");

  // The button is found by its object name; its click has to open the open dialog as a child of
  // the window.
  delegate.window()->findChild<QPushButton*>(QStringLiteral("chooseButton"))->click();
  auto* dialog = delegate.window()->findChild<OpenDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Rejecting closes the dialog so it does not stay open after the test.
  dialog->reject();
}

// The delegate with a library window too, on an empty library in a temporary folder.
class AppDelegateWithLibraryTest : public AppDelegateTest {
 protected:
  // A second delegate shares the fixture's queues and scanner and also gets library services
  // rooted in the temporary folder. The base fixture's delegate stays unlaunched.
  AppDelegate withLibrary{MainViewServices{mainQueue, scanQueue, photos, scanner},
                          LibraryWindowServices{mainQueue, testing::workers(), folder / "library",
                                                folder / "Trash", fileManager}};
};

TEST_F(AppDelegateWithLibraryTest, ALibraryStartShowsOnlyTheLibraryWindow) {
  withLibrary.applicationDidFinishLaunching(FirstWindow::library);
  ASSERT_NE(withLibrary.libraryWindow(), nullptr);
  EXPECT_TRUE(withLibrary.libraryWindow()->isVisible());
  EXPECT_EQ(withLibrary.libraryWindow()->windowTitle().toStdString(), "照片");
  // The import window exists but stays hidden.
  EXPECT_FALSE(withLibrary.window()->isVisible());
  // A later start without files asks for the import window: both show.
  withLibrary.showImportWindow();
  EXPECT_TRUE(withLibrary.window()->isVisible());
  EXPECT_TRUE(withLibrary.libraryWindow()->isVisible());
}

// "在“照片”中查看" with "照片" open already: the Live Photos it names are selected there, the first
// current, as when the link opens the window.
TEST_F(AppDelegateWithLibraryTest, TheLinkSelectsItsLivePhotosInTheLibraryWindowOpenAlready) {
  FileLocation library = folder / "library";
  std::vector<testing::SourcePair> pairs;
  for (const char* stem : {"IMG_1001", "IMG_1002", "IMG_1003"}) {
    pairs.push_back(testing::writePair(folder / "in", stem, std::string("photo ") + stem,
                                       std::string("movie ") + stem));
  }
  // Writes the three pairs into the library's day folder before launch, so the library window has
  // three rows to find.
  testing::applySet(library, "2026-12-17", pairs);
  withLibrary.applicationDidFinishLaunching(FirstWindow::library);
  LibraryWindow* shown = withLibrary.libraryWindow();
  ASSERT_NE(shown, nullptr);
  auto rows = [shown] { return shown->model()->rowCount(); };
  auto selected = [shown] {
    std::vector<int> rows;
    for (const QModelIndex& index : shown->grid()->selectionModel()->selectedIndexes()) {
      rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  // Lets the window's work run, and time pass, until `expected` holds or a generous deadline.
  auto until = [this](const std::function<bool()>& expected) {
    // The 30-second deadline only caps a wait that is failing. Each round lets the workers finish,
    // delivers Qt events, advances the main queue's manual clock by 100 ms for its timed work, and
    // runs what is due.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!expected() && std::chrono::steady_clock::now() < deadline) {
      testing::workers().waitUntilIdle();
      QCoreApplication::processEvents();
      mainQueue.elapse(std::chrono::milliseconds(100));
      mainQueue.drain();
    }
    return expected();
  };
  ASSERT_TRUE(until([&] { return rows() == 3; }));
  withLibrary.showImportWindow();

  // One import after another, each offering its Live Photos, as the import window does.
  struct Step {
    const char* name;
    std::function<void()> before;
    std::vector<std::string> offered;
    std::vector<int> selected;
  };
  auto photo = [&library](const char* stem) {
    // The path each Live Photo's photo has inside the library's day folder.
    return (library / "2026-12-17" / (std::string(stem) + ".JPG")).native();
  };
  // Rows 0 to 2 hold IMG_1001 to IMG_1003. Each step expects exactly the offered photos selected,
  // and the last step closes the window first, so the link has to show it again.
  const std::vector<Step> steps{
      {"open", [] {}, {photo("IMG_1002"), photo("IMG_1003")}, {1, 2}},
      {"open, the next import", [] {}, {photo("IMG_1001")}, {0}},
      {"closed since", [shown] { shown->close(); }, {photo("IMG_1003")}, {2}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.before();
    withLibrary.window()->offerLivePhotos(step.offered);
    withLibrary.window()->findChild<QPushButton*>(QStringLiteral("showLivePhotosButton"))->click();

    // The link reuses the existing library window, even after it was closed.
    EXPECT_EQ(withLibrary.libraryWindow(), shown) << "the same window";
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(until([&] { return selected() == step.selected; }))
        << ::testing::PrintToString(selected());
    // The current row must be the first of the expected rows.
    EXPECT_EQ(shown->grid()->currentIndex().row(), step.selected.front());
  }
}

TEST_F(AppDelegateWithLibraryTest, TheImportWindowsLinkOpensTheLibraryWindow) {
  withLibrary.applicationDidFinishLaunching();
  // A plain start opens no library window; the link has to create one.
  EXPECT_EQ(withLibrary.libraryWindow(), nullptr);
  withLibrary.window()->offerLivePhotos({(folder / "library/day/IMG_0001.JPG").native()});
  withLibrary.window()->findChild<QPushButton*>(QStringLiteral("showLivePhotosButton"))->click();
  ASSERT_NE(withLibrary.libraryWindow(), nullptr);
  EXPECT_TRUE(withLibrary.libraryWindow()->isVisible());
  EXPECT_TRUE(withLibrary.window()->isVisible());
}

}  // namespace
}  // namespace pairwell
