// The library window offscreen, on a real library in a temporary folder: what it lists, the
// keyboard, the large view, the Trash, the export, and the files it hands to other programs.
#include "ui/qt/library_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include "base/percent_encoding.h"
#include "library/store/catalogue_reader.h"
#include "library/store/change_set_helpers.h"
#include "media/media_fixtures.h"
#include "platform/queues/qt_main_queue.h"
#include "support/held_workers.h"
#include "support/still_writer.h"
#include "support/workers.h"
#include "thumbnails/thumbnail_loader.h"
#include "ui/library_grid_layout.h"
#include "ui/qt/choice_dialog.h"
#include "ui/qt/export_progress_bar.h"
#include "ui/qt/large_photo_view.h"
#include "ui/qt/library_grid_model.h"
#include "ui/qt/library_grid_view.h"
#include "ui/recording_file_manager.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Fixture for the window tests. Each test gets its own temporary folder holding the library, a
// sources folder and a cache folder. add() fills the library, and open() builds and shows the
// window, then waits for its first listing. The helpers drive the window by keys and read back the
// current row, the sorted selection and whichever dialog is visible.
class LibraryWindowTest : public ::testing::Test {
 protected:
  // cache_ is declared after folder_, so the temporary folder already exists when XDG_CACHE_HOME
  // is set to its "cache" subfolder. The thumbnail test expects the shared cache to appear under
  // exactly that path.
  LibraryWindowTest() : cache_("XDG_CACHE_HOME", (folder_ / "cache").c_str()) {}

  // Adds Live Photos "IMG_<n>" with JPEG stills of `still` size to the day folder `day`, with
  // copies of `movie` or, without one, files that are no movies.
  void add(const std::string& day, const std::vector<int>& numbers, QSize still = QSize(64, 48),
           const std::filesystem::path& movie = {}) {
    // Each number n becomes the stem IMG_(1000+n), so 3 gives IMG_1003. The hue n*30 mod 360 gives
    // a distinct colour to each still for n from 1 to 12, since 12*30 wraps to 0.
    std::vector<testing::SourcePair> pairs;
    std::filesystem::create_directories(sources_);
    for (int n : numbers) {
      std::string stem = "IMG_" + std::to_string(1000 + n);
      testing::writeJpeg(sources_ / (stem + ".JPG"),
                         testing::markedPicture(still.width(), still.height(),
                                                QColor::fromHsv(n * 30 % 360, 200, 200)));
      // Without a real movie, the MOV half holds a short text. That is enough for listing, but it
      // cannot be played, which the unplayable-movie test relies on.
      if (movie.empty()) {
        testing::writeFile(sources_ / (stem + ".MOV"), "movie " + stem);
      } else {
        // copy_file with default options throws if the target already exists, so a number can be
        // added only once per test.
        std::filesystem::copy_file(movie, sources_ / (stem + ".MOV"));
      }
      pairs.push_back({sources_ / (stem + ".JPG"), sources_ / (stem + ".MOV")});
    }
    // All pairs go into the library under the single day folder `day` in one call, so they appear
    // together.
    testing::applySet(library_, day, pairs);
  }
  // Lets a test pass a movie while keeping the default 64 x 48 still.
  void add(const std::string& day, const std::vector<int>& numbers,
           const std::filesystem::path& movie) {
    add(day, numbers, QSize(64, 48), movie);
  }

  // Makes the window and waits until it has listed the library.
  void open() {
    // The Trash is a folder inside the temporary folder, so the Trash test can read what was moved
    // into its "files" subfolder. fileManager_ only records requests, which the tests answer
    // themselves.
    window_ = std::make_unique<LibraryWindow>(LibraryWindowServices{
        mainQueue_, testing::workers(), library_, folder_ / "Trash", fileManager_});
    // The spy is made before show(), so a listed signal emitted while showing is not missed.
    QSignalSpy listed(window_.get(), &LibraryWindow::listed);
    // This width makes the grid lay out four columns, which the keyboard test asserts before it
    // relies on them.
    window_->resize(4 * 164 + 40, 600);
    window_->show();
    // A fatal assertion here returns only from open(), not from the test, so callers go on even if
    // the listing never came.
    ASSERT_TRUE(listed.wait(30000));
    // Runs the work queued behind the listed signal, such as laying out the grid, before the test
    // looks at it.
    QCoreApplication::processEvents();
  }

  // Makes the window the active one, where its shortcuts work.
  void activate() {
    // Application-wide shortcuts such as Ctrl+C and Ctrl+E only reach an active window. Offscreen,
    // activation must be awaited rather than assumed.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  // The dialog of `Kind` named `name` shown now (those answered before wait to be deleted).
  template <class Kind>
  Kind* shownDialog(const char* name) const {
    // Dialogs answered earlier can stay children of the window until they are deleted. So only a
    // visible one counts, and the first visible one found is returned.
    for (auto* dialog : window_->findChildren<Kind*>(QString::fromUtf8(name))) {
      if (dialog->isVisible()) {
        return dialog;
      }
    }
    return nullptr;
  }

  // Answers the folder dialog shown now with `folder`.
  void chooseFolder(const FileLocation& folder) {
    // Besides answering, this checks that the dialog asks for a folder only, and checks its title.
    auto* dialog = shownDialog<QFileDialog>("exportFolderDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "选择导出到的文件夹");
    // The parent directory plus the selected file name make the dialog's result exactly `folder`.
    dialog->setDirectory(QString::fromStdString(folder.parent_path()));
    dialog->selectFile(QString::fromStdString(folder.filename()));
    // As the dialog's own button confirms it.
    static_cast<QDialog*>(dialog)->accept();
    // Lets the window react to the accepted folder, so the next dialog, the choice of how to
    // export, is already shown when the caller looks for it.
    QCoreApplication::processEvents();
  }

  // Waits until the window lists `count` Live Photos.
  void waitForRows(int count) {
    // Rows change only after the window notices a catalogue change, so this polls rather than
    // checking once.
    ASSERT_TRUE(eventually([&] { return window_->model()->rowCount() == count; }))
        << "still " << window_->model()->rowCount() << " rows";
  }

  // Three Live Photos of one day in the open window, the one at `index` shown large by the
  // keyboard, as a person would: Right `index` times, then Return. The large view.
  LargePhotoView* showLarge(int index) {
    // The three rows are IMG_1001 to IMG_1003 in that order. Starting at row 0, for example,
    // showLarge(1) presses Right once and opens IMG_1002.
    add("2026-12-17", {1, 2, 3});
    open();
    grid()->setFocus();
    for (int i = 0; i < index; ++i) {
      press(Qt::Key_Right);
    }
    press(Qt::Key_Return);
    // Returns the view even if Return did not open it, so callers assert showsLarge() themselves.
    return window_->largeView();
  }

  // Lets the event loop run until `reached` holds, for at most a generous while; whether it did.
  static bool eventually(const std::function<bool()>& reached) {
    // The condition is checked before the deadline, so one that already holds returns at once.
    // qWait runs the event loop in 20 ms steps, which lets signals and timers be delivered
    // meanwhile.
    QDeadlineTimer deadline(30000);
    while (!reached()) {
      if (deadline.hasExpired()) {
        return false;
      }
      QTest::qWait(20);
    }
    return true;
  }

  LibraryGridView* grid() const { return window_->grid(); }
  // Keys go straight to whichever of the large view or the grid is shown. The same key sequence
  // can therefore run on across a switch between the two, as the large-view tests do.
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Both widgets are cast to QWidget* so the conditional operator has one common type.
    QWidget* target = window_->showsLarge() ? static_cast<QWidget*>(window_->largeView())
                                            : static_cast<QWidget*>(grid());
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  // Without a current index this gives -1, since an invalid QModelIndex has row -1.
  int current() const { return grid()->currentIndex().row(); }
  // Sorted, so the comparisons in the tests do not depend on the order in which rows were
  // selected.
  std::vector<int> selected() const {
    std::vector<int> rows;
    for (const QModelIndex& index : grid()->selectionModel()->selectedIndexes()) {
      rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::string photoName(int row) const {
    // The row must lie within items(); the element is looked up without a bounds check.
    return window_->model()->items()[static_cast<std::size_t>(row)].photoName;
  }
  // The question shown now (those answered before wait to be deleted).
  QMessageBox* question() const {
    // The same visible-only search as shownDialog, for the Trash question by its object name.
    for (auto* box : window_->findChildren<QMessageBox*>(QStringLiteral("trashQuestion"))) {
      if (box->isVisible()) {
        return box;
      }
    }
    return nullptr;
  }

  // folder_ is declared first because cache_, library_ and sources_ are all built from it.
  testing::TemporaryFolder folder_;
  testing::ScopedEnvironment cache_;
  FileLocation library_ = folder_ / "library";
  FileLocation sources_ = folder_ / "sources";
  queues::QtMainQueue mainQueue_;
  // Records each request to show files, and holds it until a test calls answer() with the outcome.
  testing::RecordingFileManager fileManager_;
  // Declared last, so it is destroyed first, before the queue and the file manager it was given.
  std::unique_ptr<LibraryWindow> window_;
};

// Only the empty-library label shows until a Live Photo exists. The grid then appears in the same
// open window, without reopening it.
TEST_F(LibraryWindowTest, AnEmptyLibrarySaysHowToImport) {
  open();
  EXPECT_EQ(window_->windowTitle().toStdString(), "照片");
  auto* empty = window_->findChild<QLabel*>(QStringLiteral("emptyLibrary"));
  ASSERT_TRUE(empty->isVisible());
  EXPECT_EQ(empty->text().toStdString(),
            "图库里还没有实况照片。把实况 ZIP、文件夹，或 JPG＋MOV 拖到 Pairwell 窗口即可导入。");
  EXPECT_FALSE(grid()->isVisible());
  // The library made by another writer shows once it is there.
  add("2026-12-17", {1});
  waitForRows(1);
  EXPECT_TRUE(grid()->isVisible());
}

// The days are added oldest first and in an unsorted order within a day. The expected names show
// the newest day first, and within a day 3 before 4.
TEST_F(LibraryWindowTest, ShowsEveryLivePhotoNewestDayFirstWithItsThumbnail) {
  add("2026-12-16", {1, 2});
  add("2026-12-17", {4, 3});
  open();
  std::vector<std::string> names;
  for (int row = 0; row < window_->model()->rowCount(); ++row) {
    names.push_back(photoName(row));
  }
  EXPECT_THAT(names, ElementsAre("IMG_1003.JPG", "IMG_1004.JPG", "IMG_1001.JPG", "IMG_1002.JPG"));
  EXPECT_EQ(grid()->layout().sectionCount(), 2u);
  // The thumbnails come from the workers, and go into the shared cache.
  QModelIndex first = window_->model()->index(0, 0);
  // The first request only starts loading, so the value stays a null image until thumbnailReady
  // arrives.
  first.data(LibraryGridModel::thumbnailRole);
  QSignalSpy ready(window_->thumbnailLoader(), &thumbnails::ThumbnailLoader::thumbnailReady);
  // The loop waits again when a ready signal belongs to another row and row 0 is still null.
  while (first.data(LibraryGridModel::thumbnailRole).value<QImage>().isNull()) {
    ASSERT_TRUE(ready.wait(30000));
  }
  // A 64 x 48 still comes back at its own size.
  EXPECT_EQ(first.data(LibraryGridModel::thumbnailRole).value<QImage>().size(), QSize(64, 48));
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "cache" / "thumbnails" / "large"));
}

TEST_F(LibraryWindowTest, AStillThatCannotBeReadShowsAMarkAndSaysWhy) {
  add("2026-12-17", {1, 2});
  // Damaged in the library after it was added.
  FileLocation damaged = library_ / "2026-12-17" / "IMG_1001.JPG";
  // The still is overwritten after the catalogue was written, so the Live Photo is still listed
  // but its still cannot be decoded.
  testing::writeFile(damaged, "not a picture any more");
  open();
  // Rows are looked up by the still's full path, as raw bytes.
  int row = window_->model()->rowOfPhoto(QByteArray::fromStdString(damaged.native()));
  ASSERT_GE(row, 0);
  QModelIndex index = window_->model()->index(row, 0);
  // Asking for the thumbnail starts the load whose failure is then reported through failureRole.
  index.data(LibraryGridModel::thumbnailRole);
  ASSERT_TRUE(
      eventually([&] { return !index.data(LibraryGridModel::failureRole).toString().isEmpty(); }));
  EXPECT_EQ(index.data(LibraryGridModel::failureRole).toString().toStdString(),
            "不是 HEIC 或 JPEG 照片");
  EXPECT_EQ(index.data(Qt::ToolTipRole).toString().toStdString(),
            "IMG_1001.JPG\n无法读取这张照片：不是 HEIC 或 JPEG 照片");
  EXPECT_TRUE(index.data(LibraryGridModel::thumbnailRole).value<QImage>().isNull());
  // Its square holds the mark in its middle, not only the grey of a square still to come.
  grid()->viewport()->repaint();
  // The grab is in device pixels, so logical points are multiplied by its device pixel ratio
  // before reading a pixel.
  QImage shown = grid()->viewport()->grab().toImage();
  QRect cell = grid()->visualRect(index);
  qreal scale = shown.devicePixelRatio();
  auto at = [&](QPoint point) { return shown.pixel((QPointF(point) * scale).toPoint()); };
  // The centre differs from a point just inside the corner only if something is drawn in the
  // middle of the square, which is the mark.
  EXPECT_NE(at(cell.center()), at(cell.bottomRight() - QPoint(4, 4)));

  // The large view says why too.
  grid()->setFocus();
  // Makes the damaged row current, so Return opens that one in the large view.
  grid()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  press(Qt::Key_Return);
  ASSERT_TRUE(window_->showsLarge());
  LargePhotoView* large = window_->largeView();
  EXPECT_TRUE(eventually([large] { return !large->failure().isEmpty(); }));
  EXPECT_EQ(large->failure().toStdString(), "不是 HEIC 或 JPEG 照片");
  // A still that cannot be read never counts as shown at full quality.
  EXPECT_FALSE(large->showsFullQuality());
}

// Steps run in order, and each starts from the state the previous one left. Traced: Down from row
// 1 (column 1) lands on row 5, column 1 of the short row. Shift+Up from row 6 (column 0) lands on
// row 4 and selects 4 to 7, because the anchor stays at 7.
TEST_F(LibraryWindowTest, TheKeysMoveAndExtendTheSelection) {
  // Four columns: day 17 holds rows 0 to 5 (rows of 4 and 2), day 16 rows 6 to 8.
  add("2026-12-17", {1, 2, 3, 4, 5, 6});
  add("2026-12-16", {7, 8, 9});
  open();
  ASSERT_EQ(grid()->layout().columns(), 4);
  grid()->setFocus();
  struct Step {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int current;
    std::vector<int> selected;
  } steps[] = {
      {"right", Qt::Key_Right, Qt::NoModifier, 1, {1}},
      {"down into the short row", Qt::Key_Down, Qt::NoModifier, 5, {5}},
      {"down into the next day", Qt::Key_Down, Qt::NoModifier, 7, {7}},
      {"shift extends", Qt::Key_Left, Qt::ShiftModifier, 6, {6, 7}},
      {"shift up extends from where it started", Qt::Key_Up, Qt::ShiftModifier, 4, {4, 5, 6, 7}},
      {"home", Qt::Key_Home, Qt::NoModifier, 0, {0}},
      {"ctrl adds", Qt::Key_Right, Qt::ControlModifier, 1, {0, 1}},
      {"ctrl adds again", Qt::Key_Down, Qt::ControlModifier, 5, {0, 1, 5}},
      {"end", Qt::Key_End, Qt::NoModifier, 8, {8}},
      // Three rows a page, in the same column.
      {"page up", Qt::Key_PageUp, Qt::NoModifier, 1, {1}},
      {"page down", Qt::Key_PageDown, Qt::NoModifier, 7, {7}},
  };
  // Reordering or removing a step changes the start of every later one.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    press(step.key, step.modifiers);
    EXPECT_EQ(current(), step.current);
    EXPECT_EQ(selected(), step.selected);
  }
}

TEST_F(LibraryWindowTest, EveryMovingKeySelectsWhereItLandsAlsoWhereItStarted) {
  add("2026-12-17", {1, 2, 3});
  open();
  grid()->setFocus();
  ASSERT_EQ(current(), 0);
  // A current row without a selection is the state the next key presses start from.
  ASSERT_EQ(selected(), std::vector<int>{}) << "nothing is selected on opening";

  // Home on the row that is already current must still select it, which Delete then proves by
  // asking about one Live Photo.
  press(Qt::Key_Home);
  EXPECT_EQ(selected(), std::vector<int>{0});
  press(Qt::Key_Delete);
  ASSERT_NE(question(), nullptr) << "Home, then Delete asks for the first";
  EXPECT_EQ(question()->text().toStdString(), "将这张实况照片移到废纸篓？");
  // Escape answers the question with cancel, and processEvents lets it close, so later lookups of
  // the question find none.
  QTest::keyClick(question(), Qt::Key_Escape);
  QCoreApplication::processEvents();

  // With the selection cleared, Left at the first square cannot move, yet it must select that
  // square.
  grid()->selectionModel()->clearSelection();
  press(Qt::Key_Left);
  EXPECT_EQ(selected(), std::vector<int>{0}) << "at the first square, Left selects it";
  // The second End finds the current row already at the last one; it must leave it there and keep
  // it selected.
  press(Qt::Key_End);
  press(Qt::Key_End);
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(selected(), std::vector<int>{2});
}

// Right stops at the last Live Photo, and two Lefts from IMG_1003 reach IMG_1001. Escape then
// leaves the grid's current row on the one last shown, row 0.
TEST_F(LibraryWindowTest, ReturnOpensLargeLeftAndRightGoToNeighboursEscapeGoesBack) {
  LargePhotoView* large = showLarge(1);
  ASSERT_TRUE(window_->showsLarge());
  EXPECT_TRUE(large->hasFocus());
  EXPECT_TRUE(large->photo().endsWith("/IMG_1002.JPG"));
  // The still at full quality, from a worker.
  EXPECT_TRUE(eventually([large] { return large->showsFullQuality(); }));
  press(Qt::Key_Right);
  EXPECT_TRUE(large->photo().endsWith("/IMG_1003.JPG"));
  press(Qt::Key_Right);
  EXPECT_TRUE(large->photo().endsWith("/IMG_1003.JPG")) << "the last stays";
  press(Qt::Key_Left);
  press(Qt::Key_Left);
  EXPECT_TRUE(large->photo().endsWith("/IMG_1001.JPG"));
  ASSERT_TRUE(eventually([large] { return large->showsFullQuality(); }));
  press(Qt::Key_Escape);
  EXPECT_FALSE(window_->showsLarge());
  EXPECT_TRUE(grid()->hasFocus());
  EXPECT_EQ(current(), 0);
  // The grid keeps no still of the screen's size.
  EXPECT_FALSE(large->showsFullQuality());
  // A double-click opens it too.
  QPoint third = grid()->visualRect(window_->model()->index(2, 0)).center();
  QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, third);
  QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, third);
  EXPECT_TRUE(window_->showsLarge());
  EXPECT_TRUE(large->photo().endsWith("/IMG_1003.JPG"));
}

// The bar names the Live Photo, its place among all rows as "n / count", and when it was taken. A
// non-null frame from the movie hides the bar, and a null frame brings it back.
TEST_F(LibraryWindowTest, LargeTellsWhenWhichAndWhereInABarThatHidesWhileTheMovieShows) {
  LargePhotoView* large = showLarge(1);
  ASSERT_TRUE(window_->showsLarge());
  auto text = [large](const char* name) {
    return large->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
  };
  EXPECT_EQ(text("largeName"), "IMG_1002.JPG");
  EXPECT_EQ(text("largePosition"), "2 / 3");
  EXPECT_EQ(text("largeTaken"), takenText(window_->model()->items()[1].takenClock));
  EXPECT_TRUE(large->showsBar());
  QRect bar = large->findChild<QWidget*>(QStringLiteral("largeBar"))->geometry();
  EXPECT_EQ(bar.bottom(), large->rect().bottom()) << "along the bottom";
  EXPECT_EQ(bar.width(), large->width());

  large->showFrame(testing::markedPicture(64, 48, Qt::red));
  EXPECT_FALSE(large->showsBar()) << "nothing but the movie while it is watched";
  large->showFrame(QImage());
  EXPECT_TRUE(large->showsBar());
  press(Qt::Key_Right);
  EXPECT_EQ(text("largeName"), "IMG_1003.JPG");
  EXPECT_EQ(text("largePosition"), "3 / 3");
}

TEST_F(LibraryWindowTest, LargeIAndTheBarsButtonShowAndHideTheInformationPanel) {
  add("2026-12-17", {1, 2});
  open();
  grid()->setFocus();
  press(Qt::Key_Return);
  LargePhotoView* large = window_->largeView();
  // The panel's value labels are found by object names equal to their field titles. "(none)" marks
  // a label that is absent.
  auto value = [large](const char* label) -> std::string {
    auto* shown = large->findChild<QLabel*>(QString::fromUtf8(label));
    return shown != nullptr ? shown->text().toStdString() : "(none)";
  };
  EXPECT_FALSE(large->showsDetails());
  press(Qt::Key_I);
  // Polled, since the panel may be shown by something queued after the key press.
  ASSERT_TRUE(eventually([large] { return large->showsDetails(); }));
  EXPECT_EQ(value("拍摄时间"), takenText(window_->model()->items()[0].takenClock));
  EXPECT_EQ(value("尺寸"), "64 × 48");
  QRect panel = large->findChild<QWidget*>(QStringLiteral("largeDetails"))->geometry();
  EXPECT_EQ(panel.right(), large->rect().right()) << "along the right edge";

  // Like the bar, the panel gives way to the movie's frame and comes back with a null frame.
  large->showFrame(testing::markedPicture(64, 48, Qt::red));
  EXPECT_FALSE(large->showsDetails()) << "nothing but the movie while it is watched";
  large->showFrame(QImage());
  EXPECT_TRUE(large->showsDetails());

  // Clicking the button must not take focus from the view, or the arrow keys would stop reaching
  // it.
  large->findChild<QAbstractButton*>(QStringLiteral("detailsButton"))->click();
  EXPECT_FALSE(large->showsDetails());
  EXPECT_TRUE(large->hasFocus()) << "the keys stay with the view";
}

TEST_F(LibraryWindowTest, TheMenusOfTheGridAndOfTheLargeViewOfferOpenWithBesideShowInFolder) {
  add("2026-12-17", {1, 2});
  open();
  // The menu runs a loop of its own: it is read, then closed, from inside it.
  auto menuTitles = [](const std::function<void()>& openMenu) {
    std::vector<std::string> titles;
    QTimer::singleShot(0, [&titles] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) {
        return;
      }
      for (QAction* action : menu->actions()) {
        titles.push_back(action->text().toStdString());
      }
      menu->close();
    });
    openMenu();
    return titles;
  };
  const std::vector<std::string> expected = {"在文件夹中显示", "打开方式…", "导出…", "移到废纸篓"};
  QPoint first = grid()->visualRect(window_->model()->index(0, 0)).center();
  // The signal is emitted directly, which opens the same menu as a right-click at that point.
  EXPECT_EQ(menuTitles([&] { emit grid()->customContextMenuRequested(first); }), expected);
  grid()->setFocus();
  press(Qt::Key_Return);
  ASSERT_TRUE(window_->showsLarge());
  LargePhotoView* large = window_->largeView();
  // The large view must offer the same four entries in the same order as the grid.
  EXPECT_EQ(menuTitles([&] { emit large->customContextMenuRequested(large->rect().center()); }),
            expected);
}

// Sends the wheel turned by `notches` (up is positive) at the large view's centre.
void turnWheel(QWidget* view, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The angle delta is in eighths of a degree, so 120 is one notch, and positive y turns the wheel
  // away from the user. No pixel delta is given.
  QPointF at = QRectF(view->rect()).center();
  QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
}

// Sends a touchpad's pinch by `value` (0.25: a quarter larger) at the view's centre.
void pinch(QWidget* view, double value) {
  QPointF at = QRectF(view->rect()).center();
  // A zoom gesture with two fingers, positioned at the view's centre in local, scene and global
  // coordinates.
  QNativeGestureEvent gesture(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              at, at, view->mapToGlobal(at), value, QPointF());
  QApplication::sendEvent(view, &gesture);
}

void sendMouse(QWidget* view, QEvent::Type type, QPointF at) {
  // The buttons held are left for press, move and double-click, and none for a release, as a real
  // mouse reports them.
  QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view, &event);
}

TEST_F(LibraryWindowTest, LargeZoomsWithKeysTheWheelAndADoubleClickAndMovesWhenZoomed) {
  // Stills of 1600 x 1200 are larger than the view, so fitting shrinks them and 100% is a real
  // zoom step.
  add("2026-12-17", {1, 2}, QSize(1600, 1200));
  open();
  grid()->setFocus();
  press(Qt::Key_Return);
  LargePhotoView* large = window_->largeView();
  ASSERT_TRUE(eventually([large] { return large->showsFullQuality(); }));
  QSizeF fitted = QSizeF(1600, 1200).scaled(QSizeF(large->size()), Qt::KeepAspectRatio);
  // actualSize is the zoom at which one still pixel covers one device pixel. For example, a view
  // 800 wide at ratio 1 fits the still to 800 wide, which gives 1600 / 1 / 800 = 2.
  double actualSize = 1600 / large->devicePixelRatioF() / fitted.width();
  ASSERT_GT(actualSize, 1.5) << "a still larger than the view";
  QPointF middle = QRectF(large->rect()).center();
  struct Step {
    const char* name;
    std::function<void()> act;
    double zoom;
  } steps[] = {
      {"+", [&] { press(Qt::Key_Plus); }, 1.25},
      {"Ctrl+plus", [&] { press(Qt::Key_Equal, Qt::ControlModifier); }, 1.25 * 1.25},
      {"-", [&] { press(Qt::Key_Minus); }, 1.25},
      {"Ctrl+minus", [&] { press(Qt::Key_Minus, Qt::ControlModifier); }, 1},
      {"- fitted: no smaller", [&] { press(Qt::Key_Minus); }, 1},
      {"Ctrl+wheel up", [&] { turnWheel(large, 2, Qt::ControlModifier); }, 1.25 * 1.25},
      {"Ctrl+0", [&] { press(Qt::Key_0, Qt::ControlModifier); }, 1},
      {"a touchpad's pinch opening by a quarter", [&] { pinch(large, 0.25); }, 1.25},
      {"and closing by a fifth", [&] { pinch(large, -0.2); }, 1},
      {"a double-click: 100%", [&] { sendMouse(large, QEvent::MouseButtonDblClick, middle); },
       actualSize},
      {"a double-click again: fitted",
       [&] { sendMouse(large, QEvent::MouseButtonDblClick, middle); }, 1},
      {"+ far too often: eight times 100% at most",
       [&] {
         for (int i = 0; i < 40; ++i) {
           press(Qt::Key_Plus);
         }
       },
       8 * actualSize},
  };
  // Zoom carries over from step to step, and no step may change which Live Photo is shown.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_NEAR(large->zoom(), step.zoom, 1e-6);
    EXPECT_TRUE(large->photo().endsWith("/IMG_1001.JPG")) << "still the same Live Photo";
  }

  // Zoomed in, dragging to the left shows more of the right; the picture never leaves the view.
  press(Qt::Key_0, Qt::ControlModifier);
  sendMouse(large, QEvent::MouseButtonDblClick, middle);
  EXPECT_NEAR(large->centre().x(), 0.5, 1e-9);
  sendMouse(large, QEvent::MouseButtonPress, middle);
  sendMouse(large, QEvent::MouseMove, middle - QPointF(100, 0));
  sendMouse(large, QEvent::MouseButtonRelease, middle - QPointF(100, 0));
  // shownWidth is the still's width on screen in logical pixels. Dragging 100 left moves the
  // centre right by 100 / shownWidth. For example, 800 fitted at zoom 2 is 1600 wide, so the
  // centre moves to 0.5 + 0.0625.
  double shownWidth = fitted.width() * large->zoom();
  EXPECT_NEAR(large->centre().x(), 0.5 + 100 / shownWidth, 1e-6);
  EXPECT_NEAR(large->centre().y(), 0.5, 1e-9);
  sendMouse(large, QEvent::MouseButtonPress, middle);
  // A drag far to the right is clamped where the still's left edge meets the view's left edge. The
  // centre is then half the view's width over shownWidth, for example 400 / 1600 = 0.25.
  sendMouse(large, QEvent::MouseMove, middle + QPointF(100000, 0));
  sendMouse(large, QEvent::MouseButtonRelease, middle + QPointF(100000, 0));
  EXPECT_NEAR(large->centre().x(), large->width() / 2.0 / shownWidth, 1e-6) << "the left edge";

  // Another Live Photo shows fitted.
  press(Qt::Key_Right);
  EXPECT_TRUE(large->photo().endsWith("/IMG_1002.JPG"));
  // Moving to another Live Photo drops the zoom back to fitted.
  EXPECT_EQ(large->zoom(), 1);
}

TEST_F(LibraryWindowTest, LargeTheWheelStepsAndF11AndEscapeGoFullScreenAndBack) {
  LargePhotoView* large = showLarge(0);
  struct Step {
    const char* name;
    std::function<void()> act;
    const char* shown;  // nullptr: the grid
    bool fullScreen;
  } steps[] = {
      {"the wheel down", [&] { turnWheel(large, -1); }, "IMG_1002.JPG", false},
      {"down again", [&] { turnWheel(large, -1); }, "IMG_1003.JPG", false},
      {"beyond the last", [&] { turnWheel(large, -1); }, "IMG_1003.JPG", false},
      {"up", [&] { turnWheel(large, 1); }, "IMG_1002.JPG", false},
      {"F11", [&] { press(Qt::Key_F11); }, "IMG_1002.JPG", true},
      {"Left in full screen", [&] { press(Qt::Key_Left); }, "IMG_1001.JPG", true},
      {"Escape leaves full screen", [&] { press(Qt::Key_Escape); }, "IMG_1001.JPG", false},
      {"F11 twice", [&] { press(Qt::Key_F11), press(Qt::Key_F11); }, "IMG_1001.JPG", false},
      {"Escape then goes back", [&] { press(Qt::Key_Escape); }, nullptr, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(window_->isFullScreen(), step.fullScreen);
    EXPECT_EQ(window_->showsLarge(), step.shown != nullptr);
    if (step.shown != nullptr) {
      EXPECT_TRUE(large->photo().endsWith(QByteArray("/") + step.shown))
          << large->photo().toStdString();
    }
  }
}

TEST_F(LibraryWindowTest, LargeDeleteMovesOnToTheNextAndStaysLargeUntilTheLastGoes) {
  LargePhotoView* large = showLarge(1);
  // Deleting IMG_1002 from the large view moves it on to IMG_1003, which becomes row 1 once the
  // list is down to two rows.
  press(Qt::Key_Delete);
  QTest::keyClick(question(), Qt::Key_Return);
  waitForRows(2);
  ASSERT_TRUE(eventually([large] { return large->photo().endsWith("/IMG_1003.JPG"); }));
  EXPECT_TRUE(window_->showsLarge());
  EXPECT_EQ(selected(), std::vector<int>{1});
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(window_->focusWidget(), large) << "the keys still go to the large view";

  // With the last row deleted there is no next one, so the view moves back to the one before it.
  press(Qt::Key_Delete);
  QTest::keyClick(question(), Qt::Key_Return);
  waitForRows(1);
  ASSERT_TRUE(eventually([large] { return large->photo().endsWith("/IMG_1001.JPG"); }))
      << "at the end, the one before";
  EXPECT_EQ(selected(), std::vector<int>{0});

  // Only deleting the final Live Photo leaves the large view and shows the empty-library label.
  press(Qt::Key_Delete);
  QTest::keyClick(question(), Qt::Key_Return);
  waitForRows(0);
  EXPECT_FALSE(window_->showsLarge());
  EXPECT_TRUE(window_->findChild<QLabel*>(QStringLiteral("emptyLibrary"))->isVisible());
}

TEST_F(LibraryWindowTest, DeleteAsksAndReturnMovesBothHalvesToTheTrash) {
  add("2026-12-17", {1, 2, 3});
  open();
  grid()->setFocus();
  press(Qt::Key_Right);
  press(Qt::Key_Delete);
  QMessageBox* box = question();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text().toStdString(), "将这张实况照片移到废纸篓？");
  std::vector<std::string> buttons;
  // Button texts are compared in the order the box returns them, which puts the Trash button
  // before cancel.
  for (QAbstractButton* button : box->buttons()) {
    buttons.push_back(button->text().toStdString());
  }
  EXPECT_THAT(buttons, ElementsAre("移到废纸篓", "取消"));
  EXPECT_EQ(box->defaultButton()->text().toStdString(), "移到废纸篓");
  EXPECT_EQ(box->escapeButton()->text().toStdString(), "取消");

  // Escape triggers the escape button, which cancels and leaves all three rows.
  QTest::keyClick(box, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(question(), nullptr);
  EXPECT_EQ(window_->model()->rowCount(), 3) << "cancelled";

  press(Qt::Key_Delete);
  QTest::keyClick(question(), Qt::Key_Return);
  waitForRows(2);
  // Both the still and the movie of IMG_1002 end up in the Trash's files folder, and only the
  // other two pairs remain in the day folder.
  EXPECT_THAT(testing::treeOf(folder_ / "Trash" / "files"),
              ElementsAre("IMG_1002.JPG", "IMG_1002.MOV"));
  EXPECT_THAT(testing::treeOf(library_ / "2026-12-17"),
              ElementsAre("IMG_1001.JPG", "IMG_1001.MOV", "IMG_1003.JPG", "IMG_1003.MOV"));

  // Several: the question counts them.
  press(Qt::Key_Home);
  press(Qt::Key_Right, Qt::ShiftModifier);
  press(Qt::Key_Delete);
  EXPECT_EQ(question()->text().toStdString(), "将这 2 张实况照片移到废纸篓？");
  QTest::keyClick(question(), Qt::Key_Return);
  waitForRows(0);
  EXPECT_TRUE(window_->findChild<QLabel*>(QStringLiteral("emptyLibrary"))->isVisible());
  // The catalogue on disk, read afresh, must list nothing after the Trash took the rest.
  EXPECT_THAT(photos::CatalogueReader::open(library_)->livePhotos(), IsEmpty());
}

TEST_F(LibraryWindowTest, FollowsLivePhotosAddedByAnotherWriterAndSelectsThoseAskedFor) {
  add("2026-12-17", {1});
  open();
  add("2026-12-17", {2});
  // selectPhotos is called before the window has listed IMG_1002. The selection is expected to
  // land on it once its row appears.
  window_->selectPhotos({(library_ / "2026-12-17" / "IMG_1002.JPG").native()});
  waitForRows(2);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(selected(), std::vector<int>{1});
  // Without being asked: the change to the catalogue is noticed by itself.
  add("2026-12-17", {3});
  waitForRows(3);
}

TEST_F(LibraryWindowTest, ALivePhotoRemovedByAnotherProgramGoes) {
  add("2026-12-17", {1, 2});
  open();
  // Removing only the movie is enough for the Live Photo to leave the list.
  std::filesystem::remove(library_ / "2026-12-17" / "IMG_1001.MOV");
  waitForRows(1);
  EXPECT_EQ(photoName(0), "IMG_1002.JPG");
}

// The window hears of the library's folders from the kernel itself: a day folder renamed shows its
// Live Photos under the new name, and one made since is followed at once.
TEST_F(LibraryWindowTest, ADayFolderRenamedOrMadeByAnotherProgramIsFollowed) {
  add("2026-12-17", {1, 2});
  open();
  // The folder is renamed after the window opened. Each listed item must then report the new
  // folder name.
  std::filesystem::rename(library_ / "2026-12-17", library_ / "2026-12-16");
  auto folders = [this] {
    std::vector<std::string> shown;
    for (const photos::LibraryItem& item : window_->model()->items()) {
      shown.push_back(item.folder);
    }
    return shown;
  };
  EXPECT_TRUE(eventually([&] {
    return folders() == std::vector<std::string>{"2026-12-16", "2026-12-16"};
  })) << ::testing::PrintToString(folders());

  FileLocation made = library_ / "2026-12-18";
  std::filesystem::create_directory(made);
  // The pair is moved into a folder made after the window opened, so the window must notice that
  // folder too.
  for (const char* half : {"IMG_1001.JPG", "IMG_1001.MOV"}) {
    std::filesystem::rename(library_ / "2026-12-16" / half, made / half);
  }
  EXPECT_TRUE(eventually([&] {
    std::vector<std::string> shown = folders();
    std::sort(shown.begin(), shown.end());
    return shown == std::vector<std::string>{"2026-12-16", "2026-12-18"};
  })) << ::testing::PrintToString(folders());
}

TEST_F(LibraryWindowTest, AMovieThatCannotBePlayedSaysSoAndTheStillStays) {
  add("2026-12-17", {1});
  open();
  grid()->setFocus();
  // Space plays the current Live Photo's movie. Here the MOV half is text, so only a status
  // message results; the large view does not open and the row stays.
  press(Qt::Key_Space);
  auto* status = window_->findChild<QLabel*>(QStringLiteral("libraryStatus"));
  EXPECT_TRUE(eventually([status] { return !status->text().isEmpty(); }));
  EXPECT_EQ(status->text().toStdString(), "无法播放这张实况照片的视频。");
  EXPECT_FALSE(window_->showsLarge());
  EXPECT_EQ(window_->model()->rowCount(), 1);
}

TEST_F(LibraryWindowTest, TheFirstSpaceShowsTheCurrentMovieAtOnceUprightAndToItsEnd) {
  testing::TemporaryFolder made;
  constexpr int kFrames = 6;
  // A real movie of six frames with a 90-degree turn.
  add("2026-12-17", {1},
      testing::makeLivePhoto(made.path(), "IMG_0001", {}, {.movieFrames = kFrames, .movieTurn = 90})
          .movie);
  open();
  grid()->setFocus();
  // Readied while the window is idle, before anything asks for it.
  ASSERT_TRUE(eventually([&] { return window_->player()->isReady(); }));
  std::vector<QImage> frames;
  QObject::connect(window_->player(), &MotionPlayer::frameReady,
                   [&](const QImage& frame) { frames.push_back(frame); });
  press(Qt::Key_Space);
  // Checked right after the key press with no waiting, so the first frame must arrive within the
  // press itself.
  ASSERT_FALSE(frames.empty()) << "the first frame with the key press";
  EXPECT_EQ(grid()->playingRow(), std::optional<int>(0));
  // With the turn applied, the frames are expected to be taller than wide.
  EXPECT_LT(frames.front().width(), frames.front().height());
  ASSERT_TRUE(eventually([&] { return !window_->player()->isPlaying(); }));
  // Each of the movie's frames, however often the same one was handed out again.
  std::set<QByteArray> different;
  // Frames are compared by their raw RGB32 bytes, so repeated frames collapse into one. Six
  // distinct ones mean every frame of the movie was shown.
  for (const QImage& frame : frames) {
    QImage pixels = frame.convertToFormat(QImage::Format_RGB32);
    different.insert(QByteArray(reinterpret_cast<const char*>(pixels.constBits()),
                                static_cast<qsizetype>(pixels.sizeInBytes())));
  }
  EXPECT_EQ(different.size(), std::size_t{kFrames});
  // Once playing ends, no row is marked as playing and the grid shows the still again.
  EXPECT_EQ(grid()->playingRow(), std::nullopt) << "the still back";
  EXPECT_TRUE(eventually([&] { return window_->player()->isReady(); })) << "for the next Space";
}

TEST_F(LibraryWindowTest, ShowInFolderHandsOverBothHalvesOfTheSelection) {
  add("2026-12-17", {1, 2});
  open();
  // Selecting row 1 is enough for the action; both halves of that one Live Photo are handed over
  // in a single request.
  grid()->selectionModel()->select(window_->model()->index(1, 0), QItemSelectionModel::Select);
  auto* action = window_->findChild<QAction*>(QStringLiteral("showInFolderAction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text().toStdString(), "在文件夹中显示");
  action->trigger();
  FileLocation day = library_ / "2026-12-17";
  ASSERT_EQ(fileManager_.requests.size(), 1u);
  EXPECT_THAT(fileManager_.requests[0], ElementsAre(day / "IMG_1002.JPG", day / "IMG_1002.MOV"));
  // Answering yes means the files were shown, so no information box is expected.
  fileManager_.answer(desktop::FilesShown::yes);
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->findChild<QMessageBox*>(QStringLiteral("libraryInformation")), nullptr)
      << "shown: nothing to say";
  EXPECT_EQ(window_->findChild<QAction*>(QStringLiteral("trashAction"))->text().toStdString(),
            "移到废纸篓");
}

TEST_F(LibraryWindowTest, AFolderThatCannotBeShownIsNamedInAnInformationBox) {
  // The day folder's name holds markup characters. The box must name the folder with its path as
  // plain text, so "<b>" shows literally.
  add("2026-12-17 <b>", {1});
  open();
  grid()->selectionModel()->select(window_->model()->index(0, 0), QItemSelectionModel::Select);
  window_->findChild<QAction*>(QStringLiteral("showInFolderAction"))->trigger();
  fileManager_.answer(desktop::FilesShown::no);
  QCoreApplication::processEvents();

  auto* box = window_->findChild<QMessageBox*>(QStringLiteral("libraryInformation"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  EXPECT_EQ(box->text().toStdString(),
            "无法打开文件夹“" + (library_ / "2026-12-17 <b>").native() + "”。");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST_F(LibraryWindowTest, DraggedSquaresHandOverBothHalvesOfEachAsACopy) {
  add("2026-12-17", {1, 2});
  // A name that is no UTF-8 keeps its bytes.
  std::string odd = "IMG_\xff\xfe \xe5\xae\x9e";
  testing::writeJpeg(sources_ / (odd + ".JPG"), testing::markedPicture(64, 48, Qt::blue));
  testing::writeFile(sources_ / (odd + ".MOV"), "movie");
  testing::applySet(library_, "2026-12-16",
                    {{sources_ / (odd + ".JPG"), sources_ / (odd + ".MOV")}});
  open();
  ASSERT_EQ(window_->model()->rowCount(), 3);
  EXPECT_TRUE(grid()->dragEnabled());
  EXPECT_EQ(window_->model()->supportedDragActions(), Qt::CopyAction);
  // Dragging is enabled on the view, the items and the model, and only as a copy.
  EXPECT_TRUE(window_->model()->flags(window_->model()->index(0, 0)) & Qt::ItemIsDragEnabled);

  // The indexes are passed in reverse grid order, but the data lists them in grid order: IMG_1001
  // from row 0, then the odd name from row 2.
  std::unique_ptr<QMimeData> dragged(
      window_->model()->mimeData({window_->model()->index(2, 0), window_->model()->index(0, 0)}));
  ASSERT_NE(dragged, nullptr);
  FileLocation day17 = library_ / "2026-12-17";
  FileLocation day16 = library_ / "2026-12-16";
  std::string expected;
  for (const FileLocation& file : {day17 / "IMG_1001.JPG", day17 / "IMG_1001.MOV",
                                   day16 / (odd + ".JPG"), day16 / (odd + ".MOV")}) {
    // Each file becomes one file URI ending in CRLF, the line ending the uri-list format uses.
    expected += fileUri(file.native()) + "\r\n";
  }
  EXPECT_EQ(dragged->data(QStringLiteral("text/uri-list")).toStdString(), expected)
      << "in grid order, the photo before its movie";
  ASSERT_EQ(dragged->urls().size(), 4);
  // The parsed URL of the odd name must encode to the same text as fileUri gave for its bytes.
  EXPECT_EQ(dragged->urls()[2].toEncoded().toStdString(),
            fileUri((day16 / (odd + ".JPG")).native()));
}

TEST_F(LibraryWindowTest, CtrlCPutsBothHalvesOnTheClipboardAsFileManagersCopyThem) {
  add("2026-12-17", {1, 2});
  open();
  activate();
  grid()->setFocus();
  press(Qt::Key_Right);
  press(Qt::Key_C, Qt::ControlModifier);

  FileLocation day = library_ / "2026-12-17";
  std::string photo = fileUri((day / "IMG_1002.JPG").native());
  std::string movie = fileUri((day / "IMG_1002.MOV").native());
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  // The same two halves go on the clipboard twice: as a uri-list with CRLF after each URI, and as
  // the copied-files format, whose first line "copy" is followed by each URI with no trailing
  // newline.
  EXPECT_EQ(copied->data(QStringLiteral("text/uri-list")).toStdString(),
            photo + "\r\n" + movie + "\r\n");
  EXPECT_EQ(copied->data(QStringLiteral("x-special/gnome-copied-files")).toStdString(),
            "copy\n" + photo + "\n" + movie);

  // Large, the one shown.
  press(Qt::Key_Left);
  press(Qt::Key_Return);
  ASSERT_TRUE(window_->showsLarge());
  press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls().size(), 2);
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls()[0].toLocalFile().toStdString(),
            (day / "IMG_1001.JPG").native());
}

TEST_F(LibraryWindowTest, CtrlEAsksForTheFolderThenTheWayAndReturnExportsTheOriginals) {
  add("2026-12-17", {1, 2});
  open();
  activate();
  FileLocation out = folder_.makeFolder("out");
  grid()->setFocus();
  press(Qt::Key_Right);
  // Ctrl+E asks for the folder first, then how to export, then exports only the selected Live
  // Photo, IMG_1002.
  press(Qt::Key_E, Qt::ControlModifier);
  chooseFolder(out);

  auto* choice = shownDialog<ChoiceDialog>("choiceDialog");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->windowTitle().toStdString(), "导出 1 张实况照片");
  std::vector<std::string> ways;
  for (auto* button : choice->findChildren<QRadioButton*>()) {
    ways.push_back(button->text().toStdString());
  }
  // Three ways are offered in this order, and the first is chosen by default, with the confirm
  // button as the default button.
  EXPECT_THAT(ways, ElementsAre("原始文件（照片＋视频）", "动态照片（安卓）", "仅照片（JPEG）"));
  EXPECT_EQ(choice->chosen(), 0u);
  EXPECT_TRUE(choice->confirmButton()->isDefault());
  EXPECT_EQ(choice->confirmButton()->text().toStdString(), "导出");
  // Return goes to whatever has focus in the dialog, and the default button confirms the first
  // way: the originals.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  auto* status = window_->findChild<QLabel*>(QStringLiteral("libraryStatus"));
  ASSERT_TRUE(eventually([&] { return !status->text().isEmpty(); }));
  EXPECT_EQ(status->text().toStdString(), "已导出 1 张实况照片到“" + out.native() + "”。");
  EXPECT_THAT(testing::treeOf(out), ElementsAre("IMG_1002.JPG", "IMG_1002.MOV"));
  // Once the export is done, its progress bar is hidden again.
  EXPECT_FALSE(window_->exportProgress()->isVisible());
  auto* action = window_->findChild<QAction*>(QStringLiteral("exportAction"));
  EXPECT_EQ(action->text().toStdString(), "导出…");
}

TEST_F(LibraryWindowTest, TheWayIsChosenWithTheArrowsAndEscapeExportsNothing) {
  add("2026-12-17", {1});
  open();
  activate();
  FileLocation out = folder_.makeFolder("out");
  grid()->setFocus();
  press(Qt::Key_Home);

  press(Qt::Key_E, Qt::ControlModifier);
  chooseFolder(out);
  ASSERT_NE(shownDialog<ChoiceDialog>("choiceDialog"), nullptr);
  // Escape on the choice closes it with nothing exported, though a folder was already chosen.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(shownDialog<ChoiceDialog>("choiceDialog"), nullptr);
  EXPECT_THAT(testing::treeOf(out), IsEmpty());

  // The large view asks too; Down twice is the still alone.
  activate();
  press(Qt::Key_Return);
  ASSERT_TRUE(window_->showsLarge());
  press(Qt::Key_E, Qt::ControlModifier);
  chooseFolder(out);
  auto* choice = shownDialog<ChoiceDialog>("choiceDialog");
  ASSERT_NE(choice, nullptr);
  // Down twice moves from the first way to the third, index 2, which writes the still alone, byte
  // for byte as in the library.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(choice->chosen(), 2u);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out / "IMG_1001.JPG"); }));
  EXPECT_THAT(testing::treeOf(out), ElementsAre("IMG_1001.JPG"));
  EXPECT_EQ(testing::readFile(out / "IMG_1001.JPG"),
            testing::readFile(library_ / "2026-12-17" / "IMG_1001.JPG"));
}

TEST_F(LibraryWindowTest, CancelOrClosingTheWindowStopsTheExportAndLeavesNothing) {
  add("2026-12-17", {1, 2});
  open();
  FileLocation out = folder_.makeFolder("out");
  auto* status = window_->findChild<QLabel*>(QStringLiteral("libraryStatus"));
  // "取消" clicks the progress bar's cancel button; the other row closes the window. The close runs
  // last, since no later row could use a closed window.
  struct Row {
    const char* name;
    std::function<void()> stop;
  } rows[] = {
      {"取消",
       [&] { QTest::mouseClick(window_->exportProgress()->cancelButton(), Qt::LeftButton); }},
      {"closing the window", [&] { window_->close(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The status is cleared first, so the wait below sees the message of this row and not the one
    // before.
    window_->setStatusText({});
    activate();
    {
      // The export waits for a worker while it is stopped.
      testing::HeldWorkers held;
      grid()->setFocus();
      press(Qt::Key_Home);
      press(Qt::Key_E, Qt::ControlModifier);
      chooseFolder(out);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      EXPECT_TRUE(window_->exportProgress()->isVisible());
      row.stop();
    }
    ASSERT_TRUE(eventually([&] { return !status->text().isEmpty(); }));
    EXPECT_EQ(status->text().toStdString(), "已取消导出，没有留下任何文件。");
    EXPECT_THAT(testing::treeOf(out), IsEmpty());
  }
}

TEST_F(LibraryWindowTest, AnExportUnderWayShowsHowFarWithACancelButton) {
  open();
  ExportProgressBar* progress = window_->exportProgress();
  EXPECT_FALSE(progress->isVisible());
  // A fraction of 0.25 sets the bar to a quarter of its maximum, and the text is shown as given.
  // std::nullopt hides the whole bar.
  window_->showExportProgress(ExportShown{"正在导出：3/12", 0.25});
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->label()->text().toStdString(), "正在导出：3/12");
  EXPECT_EQ(progress->bar()->value(), progress->bar()->maximum() / 4);
  EXPECT_EQ(progress->cancelButton()->text().toStdString(), "取消");
  window_->showExportProgress(std::nullopt);
  EXPECT_FALSE(progress->isVisible());
}

// Run alone on a 1024 x 768 screen at twice the size (QT_SCALE_FACTOR=2; see CMakeLists.txt), where
// 512 x 384 is all there is to lay the window out in.
class SmallScreenLibraryWindowTest : public LibraryWindowTest {};

// The window is built without open(), so no width is forced on it and its own default size is
// tested. QSettings is cleared before, so no size saved by another test is used, and after, so
// this one leaves none behind.
TEST_F(SmallScreenLibraryWindowTest, OpensInsideTheScreensFreeArea) {
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_EQ(area.size(), QSize(512, 384)) << "the small screen alone";
  QSettings().clear();
  add("2026-12-17", {1});
  window_ = std::make_unique<LibraryWindow>(LibraryWindowServices{
      mainQueue_, testing::workers(), library_, folder_ / "Trash", fileManager_});
  window_->show();
  QCoreApplication::processEvents();
  // The whole frame, title bar included, must fit the free area, and the minimum size must fit it
  // too, or the window could not be shrunk onto the screen.
  EXPECT_TRUE(area.contains(window_->frameGeometry()))
      << window_->frameGeometry().width() << " x " << window_->frameGeometry().height();
  EXPECT_LE(window_->minimumWidth(), area.width());
  EXPECT_LE(window_->minimumHeight(), area.height());
  window_->close();
  QSettings().clear();
}

}  // namespace
}  // namespace pairwell
