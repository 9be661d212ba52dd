// The window offscreen: where everything sits, what it shows, the dialog, the alerts, the link to
// the new photos, the keyboard.
#include "ui/qt/import_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "support/temporary_folder.h"
#include "ui/qt/drop_zone_view.h"
#include "ui/qt/open_dialog.h"
#include "ui/qt/qt_translation.h"
#include "ui/qt/system_colors.h"
#include "ui/qt/window_fonts.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

int bottom(const QRect& rect) {
  return rect.y() + rect.height();
}
// Twice the centre, so odd sizes compare exactly.
int doubleCenterX(const QRect& rect) {
  return 2 * rect.x() + rect.width();
}
int doubleCenterY(const QRect& rect) {
  return 2 * rect.y() + rect.height();
}

// The dialog of `window` that is shown, if any.
template <class Dialog>
Dialog* shownDialog(QWidget& window) {
  for (auto* dialog : window.findChildren<Dialog*>()) {
    if (dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

void deleteWhatWaits() {
  // Runs pending deleteLater requests now, so a QPointer to a dismissed dialog turns null within
  // the test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The alerts shown, in the order they were made.
std::vector<QMessageBox*> shownAlerts(QWidget& window) {
  std::vector<QMessageBox*> shown;
  // Hidden boxes are skipped, so an alert that is queued but not yet shown is not counted.
  for (auto* box : window.findChildren<QMessageBox*>()) {
    if (box->isVisible()) {
      shown.push_back(box);
    }
  }
  return shown;
}

// The fonts and Qt's texts the program uses, before any window is made: the fonts decide the
// heights of the lines.
class ProgramLook {
 public:
  // Installs the fonts and Qt's Chinese texts. The static makes the translation load once per
  // process, while every test still checks that it succeeded.
  ProgramLook() {
    useFontsWithBoldChinese();
    static const bool translated = useChineseQtTexts();
    EXPECT_TRUE(translated) << "Qt's Chinese translations are installed";
  }
};

// ProgramLook is a base class, so it is constructed before the window member, and the fonts are in
// place when the window lays itself out.
class ImportWindowTest : public ::testing::Test, private ProgramLook {
 protected:
  ImportWindowTest() {
    window.show();
    // Lets the shown window handle its layout and show events before a test reads any geometry.
    QCoreApplication::processEvents();
  }

  template <class Widget>
  Widget* child(const char* name) const {
    // A missing child is recorded as a test failure and returned as null.
    auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLabel* label(const char* name) const { return child<QLabel>(name); }
  QPushButton* chooseButton() const { return child<QPushButton>("chooseButton"); }
  QWidget* spinner() const { return child<QWidget>("spinner"); }
  QLabel* statusLine() const { return label("statusLine"); }

  ImportWindow window;
  testing::TemporaryFolder folder;
};

TEST_F(ImportWindowTest, ColumnHangsFromTheTopWithItsSpacingsAndSizes) {
  EXPECT_EQ(window.size(), QSize(640, 440));
  EXPECT_EQ(window.minimumSize(), QSize(480, 340)) << "resizable, to fit small screens";
  Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

  QRect heading = label("heading")->geometry();
  QRect subtitle = label("subtitle")->geometry();
  QRect zone = window.dropZone()->geometry();
  QRect choose = chooseButton()->geometry();
  QRect spin = spinner()->geometry();
  QRect status = statusLine()->geometry();

  // The column hangs from the top: the heading sits at 34, and each later control is placed by its
  // gap to the one above it.
  EXPECT_EQ(heading.y(), 34);
  EXPECT_EQ(heading.size(), label("heading")->sizeHint());
  EXPECT_LE(std::abs(doubleCenterX(heading) - 640), 1);
  EXPECT_EQ(subtitle.y(), bottom(heading) + 8);
  EXPECT_LE(std::abs(doubleCenterX(subtitle) - 640), 1);
  // Keeping 44 on each side leaves 640 - 88 = 552 for the zone.
  EXPECT_EQ(zone, QRect(44, bottom(subtitle) + 28, 552, 205));
  EXPECT_EQ(choose.y(), bottom(zone) + 22);
  EXPECT_GE(choose.height(), 32);
  EXPECT_LE(std::abs(doubleCenterX(choose) - 640), 1);
  EXPECT_EQ(spin.size(), QSize(16, 16));
  EXPECT_EQ(spin.x() + spin.width(), choose.x() - 12);
  EXPECT_LE(std::abs(doubleCenterY(spin) - doubleCenterY(choose)), 1);
  EXPECT_EQ(status.y(), bottom(choose) + 16);
  EXPECT_LE(std::abs(doubleCenterX(status) - 640), 1);
  EXPECT_LT(bottom(status), 440);
}

TEST_F(ImportWindowTest, AShorterWindowTakesTheHeightFromTheDropZoneAndShowsItsColumnWhole) {
  struct Row {
    const char* name;
    QSize size;
    int zoneHeight;
  } rows[] = {
      {"as it opens", QSize(640, 440), 205},
      {"taller", QSize(640, 600), 205},
      {"a little shorter", QSize(640, 400), 165},
      {"as small as it goes", QSize(480, 340), 120},
  };
  // Above 440 the zone stays 205 high. Below it, the zone gives up one pixel for each pixel the
  // window loses: 400 gives 165 and 340 gives 120. In each row the zone's width is the window's
  // less 88, so 392 at a width of 480.
  window.show();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    window.resize(row.size);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), row.size);
    EXPECT_EQ(window.dropZone()->height(), row.zoneHeight);
    EXPECT_EQ(window.dropZone()->width(), row.size.width() - 2 * 44);
    EXPECT_EQ(label("heading")->y(), 34) << "the column hangs from the top";
    // The status line stays inside the window at each size.
    EXPECT_LE(bottom(statusLine()->geometry()), row.size.height());
    EXPECT_LE(std::abs(doubleCenterX(chooseButton()->geometry()) - row.size.width()), 1);
  }
}

TEST_F(ImportWindowTest, RestingWindowShowsItsTextsFontsAndColours) {
  EXPECT_EQ(window.windowTitle().toStdString(), "Pairwell");
  // A null pixmap would mean the icon failed to render.
  EXPECT_FALSE(window.windowIcon().pixmap(64, 64).isNull()) << "the SVG icon draws";
  EXPECT_EQ(label("heading")->text().toStdString(), "Pairwell");
  EXPECT_EQ(label("heading")->font().pixelSize(), 26);
  EXPECT_EQ(label("heading")->font().weight(), QFont::Bold);
  EXPECT_EQ(label("subtitle")->text().toStdString(),
            "将配对的照片和视频作为一张 Live Photo 写入照片图库");
  EXPECT_EQ(label("subtitle")->font().pixelSize(), 13);
  EXPECT_EQ(label("subtitle")->palette().color(QPalette::WindowText),
            colors::secondaryLabel(window.palette()));
  EXPECT_EQ(chooseButton()->text().toStdString(), "选择实况包…");
  EXPECT_TRUE(chooseButton()->isEnabled());
  // The choose button holds keyboard focus when the window opens.
  EXPECT_TRUE(chooseButton()->hasFocus());
  EXPECT_EQ(statusLine()->text().toStdString(), "等待导入");
  EXPECT_EQ(statusLine()->palette().color(QPalette::WindowText),
            colors::secondaryLabel(window.palette()));
  EXPECT_FALSE(spinner()->isVisible());
  EXPECT_FALSE(child<QProgressBar>("progressBar")->isVisible());
  EXPECT_FALSE(child<QPushButton>("showLivePhotosButton")->isVisible());
}

TEST_F(ImportWindowTest, BusyDisablesTheButtonAndTurnsTheSpinnerWithoutMovingAnything) {
  QRect buttonBefore = chooseButton()->geometry();
  QRect statusBefore = statusLine()->geometry();

  // Busy disables the button and shows the spinner; the checks after it require the button and
  // status line to keep their geometry.
  window.setBusy(Busy::yes);
  QCoreApplication::processEvents();
  EXPECT_FALSE(chooseButton()->isEnabled());
  EXPECT_TRUE(spinner()->isVisible());
  EXPECT_EQ(chooseButton()->geometry(), buttonBefore);
  EXPECT_EQ(statusLine()->geometry(), statusBefore);

  window.setBusy(Busy::no);
  EXPECT_TRUE(chooseButton()->isEnabled());
  EXPECT_FALSE(spinner()->isVisible());
  EXPECT_TRUE(chooseButton()->hasFocus()) << "the keyboard gets the button back";
}

TEST_F(ImportWindowTest, StatusLineTakesItsTextAndToneAndStaysCentredWhenTooWide) {
  window.setStatusTone(StatusTone::failure);
  EXPECT_EQ(statusLine()->palette().color(QPalette::WindowText), colors::failure(window.palette()));
  window.setStatusTone(StatusTone::success);
  EXPECT_EQ(statusLine()->palette().color(QPalette::WindowText), colors::success(window.palette()));

  // Markup around 200 characters: the label has to show it as plain text and, being too wide, span
  // the full width centred, without wrapping or widening the window.
  window.setStatusText("<b>" + std::string(200, 'x') + "</b>");
  QCoreApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(640, 440)) << "a long line does not widen the window";
  EXPECT_EQ(statusLine()->textFormat(), Qt::PlainText);
  EXPECT_EQ(statusLine()->geometry().x(), 0);
  EXPECT_EQ(statusLine()->geometry().width(), 640);
  EXPECT_EQ(statusLine()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_FALSE(statusLine()->wordWrap());
}

TEST_F(ImportWindowTest, ProgressBarShowsTheFractionUnderTheStatusLineWithoutMovingIt) {
  QRect statusBefore = statusLine()->geometry();
  auto* bar = child<QProgressBar>("progressBar");
  struct Row {
    Progress progress;
    int value;
  };
  // Bar values are in thousandths. 1 of 4 gives 250; 5e9 of 1e10 gives 500, though both numbers
  // exceed a 32-bit int; 11 of 10 is capped at 1000; and 0 of 0 gives 0.
  for (Row row :
       {Row{{ProgressStep::unpacking, 0, 0}, 0}, Row{{ProgressStep::unpacking, 1, 4}, 250},
        Row{{ProgressStep::writing, 5'000'000'000, 10'000'000'000}, 500},
        Row{{ProgressStep::writing, 11, 10}, 1000}}) {
    window.setProgress(row.progress);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), row.value);
  }
  // The bar sits 6 below the status line, centred and at most 4 high, while the status line keeps
  // its place.
  EXPECT_EQ(bar->geometry().y(), bottom(statusBefore) + 6);
  EXPECT_LE(std::abs(doubleCenterX(bar->geometry()) - 640), 1);
  EXPECT_LE(bar->height(), 4);
  EXPECT_EQ(statusLine()->geometry(), statusBefore);

  // No progress hides the bar.
  window.setProgress(std::nullopt);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(ImportWindowTest, OfferedLivePhotosAreAskedForFromTheLinkUntilWithdrawn) {
  // The spy catches the signal the link emits, carrying the offered paths.
  QSignalSpy asked(&window, &ImportWindow::livePhotosRequested);
  auto* link = child<QPushButton>("showLivePhotosButton");

  QRect buttonBefore = chooseButton()->geometry();
  QRect statusBefore = statusLine()->geometry();

  window.offerLivePhotos({"/library/day/IMG_0001.HEIC", "/library/day/IMG_0002.HEIC"});
  QCoreApplication::processEvents();
  ASSERT_TRUE(link->isVisible());
  EXPECT_EQ(link->text().toStdString(), "在“照片”中查看");
  EXPECT_GE(link->geometry().y(), bottom(statusBefore));
  EXPECT_LE(bottom(link->geometry()), 440) << "inside the window";
  EXPECT_EQ(chooseButton()->geometry(), buttonBefore) << "the column does not move";
  EXPECT_EQ(statusLine()->geometry(), statusBefore);
  link->click();
  ASSERT_EQ(asked.size(), 1);
  // The first argument of the first emission holds the paths, in the order they were offered.
  EXPECT_THAT(asked.front().front().value<std::vector<std::string>>(),
              ElementsAre("/library/day/IMG_0001.HEIC", "/library/day/IMG_0002.HEIC"));

  // An empty offer withdraws the link.
  window.offerLivePhotos({});
  EXPECT_FALSE(link->isVisible());
}

TEST_F(ImportWindowTest, LinkTakesTheKeyboardFocusAndShowsIt) {
  QSignalSpy asked(&window, &ImportWindow::livePhotosRequested);
  auto* link = child<QPushButton>("showLivePhotosButton");
  window.offerLivePhotos({"/library/day/IMG_0001.HEIC"});
  QCoreApplication::processEvents();
  // A snapshot of the link without focus, to compare the focused look against.
  QImage resting = link->grab().toImage();

  chooseButton()->setFocus();
  // Tab from the choose button has to reach the link next in the focus chain.
  QTest::keyClick(chooseButton(), Qt::Key_Tab);
  ASSERT_TRUE(link->hasFocus()) << "Tab goes from the choose button to the link";
  QImage focused = link->grab().toImage();
  EXPECT_NE(focused, resting) << "the focus shows";

  struct Row {
    const char* name;
    Qt::Key key;
  };
  for (Row row : {Row{"Return", Qt::Key_Return}, Row{"Space", Qt::Key_Space}}) {
    SCOPED_TRACE(row.name);
    asked.clear();
    QTest::keyClick(link, row.key);
    // A press by key shows itself briefly before it counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 1000));
  }

  QTest::keyClick(link, Qt::Key_Tab);
  EXPECT_FALSE(link->hasFocus());
  EXPECT_EQ(link->grab().toImage(), resting) << "and goes with the focus";
}

TEST_F(ImportWindowTest, AlertIsAWindowModalWarningWithPlainTextsAndOneButton) {
  // The description carries markup, as a file name could; the alert has to show it literally.
  const std::string description = "不支持的文件：<b>notes</b>.txt";
  window.showAlert(AlertContents{"导入未完成", description, "知道了"});

  // The QPointer turns null once the box is deleted, which the end of the test checks.
  QPointer<QMessageBox> box = shownDialog<QMessageBox>(window);
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(box->text().toStdString(), "导入未完成");
  EXPECT_EQ(box->informativeText().toStdString(), description);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  for (auto* text : box->findChildren<QLabel*>()) {
    if (text->text().contains(QStringLiteral("<b>"))) {
      EXPECT_EQ(text->textFormat(), Qt::PlainText) << "a file name is never markup";
    }
  }
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->buttons().front()->text().toStdString(), "知道了");

  // The click closes the box, but deletion waits for the event queue, so deleteWhatWaits flushes
  // it before the check.
  box->buttons().front()->click();
  deleteWhatWaits();
  EXPECT_TRUE(box.isNull());
}

TEST_F(ImportWindowTest, AlertsComeOneAtATimeAndEachGoesWithReturnEscapeOrAClick) {
  // Three alerts are queued at once; each may show only after the one before it goes.
  window.showAlert(AlertContents{"导入未完成", "第一", "知道了"});
  window.showAlert(AlertContents{"导入未完成", "第二", "知道了"});
  window.showAlert(AlertContents{"导入未完成", "第三", "知道了"});
  struct Row {
    const char* name;
    std::function<void(QMessageBox&)> dismiss;
  };
  const Row rows[] = {
      {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
      {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
      {"a click on its button",
       [](QMessageBox& box) { QTest::mouseClick(box.buttons().front(), Qt::LeftButton); }},
  };
  const char* texts[] = {"第一", "第二", "第三"};
  for (std::size_t index = 0; index < std::size(rows); ++index) {
    SCOPED_TRACE(rows[index].name);
    // Running events lets the next queued alert appear.
    QCoreApplication::processEvents();
    std::vector<QMessageBox*> shown = shownAlerts(window);
    ASSERT_EQ(shown.size(), 1u) << "one at a time";
    EXPECT_EQ(shown[0]->informativeText().toStdString(), texts[index]) << "in their order";
    rows[index].dismiss(*shown[0]);
    QCoreApplication::processEvents();
    deleteWhatWaits();
  }
  QCoreApplication::processEvents();
  EXPECT_THAT(shownAlerts(window), IsEmpty());
}

class FileDialogTest : public ImportWindowTest {
 protected:
  // askForFiles returns at once. The callback records each answer, and the shown dialog is then
  // pointed at the temporary folder.
  void ask() {
    window.askForFiles("选择实况 ZIP、文件夹，或 JPG＋MOV", "导入",
                       [this](std::vector<FileLocation> urls) { answers.push_back(urls); });
    dialog = shownDialog<OpenDialog>(window);
    ASSERT_FALSE(dialog.isNull());
    showFolder(folder.path());
  }
  // Shows `shown` in the dialog and waits until its list holds what lies there.
  void showFolder(const FileLocation& shown) {
    // The expected count is the entries whose names do not start with a dot. The file system model
    // fills in the background, so this polls for up to 5 seconds until its row count matches.
    dialog->setDirectory(text(shown));
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    std::size_t expected = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shown)) {
      expected += entry.path().filename().native().starts_with('.') ? 0 : 1;
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return static_cast<std::size_t>(model->rowCount(model->index(text(shown)))) == expected;
        },
        5000));
  }
  // These children are found by the object names Qt's file dialog gives them; each lookup returns
  // null if the name is absent.
  QTreeView* details() const { return dialog->findChild<QTreeView*>(QStringLiteral("treeView")); }
  QLineEdit* nameField() const {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  }
  QPushButton* confirmButton() const {
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
        ->button(QDialogButtonBox::Open);
  }
  // Clicks the row of `item` in the detailed list, with `modifiers`.
  void clickInList(const FileLocation& item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    auto* model = dialog->findChild<QFileSystemModel*>();
    // The model's index for the path, in source coordinates.
    QModelIndex source = model->index(text(item));
    QTreeView* view = details();
    // The view shows the dialog's sorting proxy, or the model itself.
    auto* proxy = qobject_cast<const QAbstractProxyModel*>(view->model());
    // Clicks must use the view's coordinates, so a proxy's mapping is applied when one is present.
    QModelIndex index = proxy != nullptr ? proxy->mapFromSource(source) : source;
    ASSERT_TRUE(index.isValid()) << item;
    // Scrolls until the row is inside the viewport, so the click lands on its centre.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(index).center());
  }
  static QString text(const FileLocation& location) {
    return QString::fromStdString(location.native());
  }

  std::vector<std::vector<FileLocation>> answers;
  QPointer<OpenDialog> dialog;
};

TEST_F(FileDialogTest, IsWindowModalAsksForAnyNumberOfFilesAndFoldersAndSpeaksChinese) {
  ask();
  EXPECT_EQ(dialog->windowTitle().toStdString(), "选择实况 ZIP、文件夹，或 JPG＋MOV");
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept).toStdString(), "导入");
  EXPECT_EQ(confirmButton()->text().toStdString(), "导入");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  // Either no filter or a single one is accepted, which the message reads as letting every file
  // through.
  EXPECT_TRUE(dialog->nameFilters().isEmpty() || dialog->nameFilters().size() == 1)
      << "no filter but everything";
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->parentWidget(), &window);
  EXPECT_THAT(answers, IsEmpty()) << "asking returns before the user answers";
  // Qt's own texts, whatever the locale.
  EXPECT_EQ(dialog->labelText(QFileDialog::Reject).toStdString(), "取消");
  EXPECT_EQ(dialog->labelText(QFileDialog::LookIn).toStdString(), "查找范围：");
  EXPECT_EQ(details()->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "名称");
}

TEST_F(FileDialogTest, WhatIsSelectedInTheListOrTypedAsAFileIsImported) {
  auto package = folder.makeFolder("package");
  auto photo = folder.write("IMG_1.JPG", "photo");
  struct Row {
    const char* name;
    std::function<void()> answer;
    std::vector<std::vector<FileLocation>> answers;
  };
  const Row rows[] = {
      {"folder selected in the list, confirm button",
       [&] {
         clickInList(package);
         QTest::mouseClick(confirmButton(), Qt::LeftButton);
       },
       {{package}}},
      {"folder selected in the list, Return there",
       [&] {
         clickInList(package);
         QTest::keyClick(details(), Qt::Key_Return);
       },
       {{package}}},
      {"a file, then a folder selected: the folder, although the name field still shows the file",
       [&] {
         clickInList(photo);
         // The second click has no modifier, so it replaces the selection: only the folder is
         // chosen, though the name field keeps the file's name.
         clickInList(package);
         ASSERT_EQ(nameField()->text().toStdString(), "IMG_1.JPG");
         QTest::mouseClick(confirmButton(), Qt::LeftButton);
       },
       {{package}}},
      {"a folder and a file selected, Return",
       [&] {
         clickInList(package);
         // Control adds the file to the selection instead of replacing it.
         clickInList(photo, Qt::ControlModifier);
         QTest::keyClick(details(), Qt::Key_Return);
       },
       {{package, photo}}},
      {"file typed, Return",
       [&] {
         QTest::keyClicks(nameField(), QStringLiteral("IMG_1.JPG"));
         QTest::keyClick(nameField(), Qt::Key_Return);
       },
       {{photo}}},
      {"full path typed key by key, Return: only the file, not the folders typed on the way",
       [&] {
         // Typed key by key, the full path passes through its parent folders on the way; only the
         // final file may be answered.
         QTest::keyClicks(nameField(), text(photo));
         QCoreApplication::processEvents();
         QTest::keyClick(nameField(), Qt::Key_Return);
       },
       {{photo}}},
      {"cancelled", [&] { dialog->reject(); }, {}},
  };
  // Each row asks anew, since an answered or cancelled dialog goes away.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    answers.clear();
    ask();
    row.answer();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, row.answers);
    EXPECT_FALSE(dialog.isNull()) << "never deleted inside its own signal";
    deleteWhatWaits();
    EXPECT_TRUE(dialog.isNull()) << "but soon after";
  }
}

TEST_F(FileDialogTest, TypedFolderIsOpenedNotImported) {
  auto package = folder.makeFolder("package");
  folder.write("package/IMG_1.JPG", "photo");
  auto home = folder.makeFolder("home");
  // HOME points at a temporary folder so that ~/ resolves there; it is restored after the rows.
  QByteArray previousHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.native()));
  struct Row {
    const char* name;
    QString typed;
    std::function<void()> confirm;
    FileLocation opened;
  };
  const Row rows[] = {
      {"name, Return", QStringLiteral("package"),
       [&] { QTest::keyClick(nameField(), Qt::Key_Return); }, package},
      {"full path, confirm button", text(package),
       [&] { QTest::mouseClick(confirmButton(), Qt::LeftButton); }, package},
      {"~/, Return", QStringLiteral("~/"), [&] { QTest::keyClick(nameField(), Qt::Key_Return); },
       home},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    answers.clear();
    ask();
    QTest::keyClicks(nameField(), row.typed);
    EXPECT_EQ(confirmButton()->text().toStdString(), "导入") << "not Qt's \"Open\"";
    row.confirm();
    QCoreApplication::processEvents();
    // A typed folder is opened in the dialog instead: nothing is answered, the dialog stays, its
    // folder changes and the name field clears.
    EXPECT_THAT(answers, IsEmpty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(std::filesystem::path(dialog->directory().absolutePath().toStdString()), row.opened);
    EXPECT_EQ(nameField()->text().toStdString(), "");
    EXPECT_EQ(confirmButton()->text().toStdString(), "导入");
    dialog->reject();
    deleteWhatWaits();
  }
  qputenv("HOME", previousHome);
}

TEST_F(FileDialogTest, ConfirmButtonAlwaysReadsThePrompt) {
  auto package = folder.makeFolder("package");
  folder.write("IMG_1.JPG", "photo");
  ask();
  struct Row {
    const char* name;
    std::function<void()> action;
  };
  const Row rows[] = {
      {"folder selected", [&] { clickInList(package); }},
      {"folder name typed", [&] { QTest::keyClicks(nameField(), QStringLiteral("package")); }},
      {"\"..\" typed", [&] { QTest::keyClicks(nameField(), QStringLiteral("..")); }},
      {"file name typed", [&] { QTest::keyClicks(nameField(), QStringLiteral("IMG_1.JPG")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty name field on the same dialog.
    nameField()->clear();
    row.action();
    QCoreApplication::processEvents();
    EXPECT_EQ(confirmButton()->text().toStdString(), "导入");
  }
}

TEST_F(FileDialogTest, ColumnsAreAsWideAsWhatTheyShow) {
  // A 1.5 MiB file with a long name gives the size and name columns wide contents to fit.
  folder.write("IMG_0001 with a long name.MOV", std::string(1536 * 1024, 'm'));
  folder.makeFolder("package");
  ask();
  QTreeView* view = details();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->isVisible());
  QCoreApplication::processEvents();
  QHeaderView* header = view->header();
  // Column 0 is left out of these width checks but counts in the total below.
  for (int column = 1; column < header->count(); ++column) {
    if (header->isSectionHidden(column)) {
      continue;
    }
    SCOPED_TRACE(column);
    // What the contents need (public on the item view, which the tree view hides).
    int contents = static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column);
    EXPECT_GE(header->sectionSize(column), contents) << "nothing cut off";
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << "nor the title";
  }
  int total = 0;
  for (int column = 0; column < header->count(); ++column) {
    total += header->isSectionHidden(column) ? 0 : header->sectionSize(column);
  }
  EXPECT_LE(total, view->viewport()->width()) << "all in view";
}

TEST_F(ImportWindowTest, ReturnEnterAndSpacePressTheFocusedButton) {
  QSignalSpy pressed(&window, &ImportWindow::chooseFilesRequested);
  struct Row {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const Row rows[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
                      {"Space", Qt::Key_Space, Qt::NoModifier}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    pressed.clear();
    chooseButton()->setFocus();
    // The signal may come at once or after a brief visual press. wait() misses a signal that came
    // before it began, so the count check covers that case.
    QTest::keyClick(chooseButton(), row.key, row.modifiers);
    // A press by key shows itself briefly before it counts.
    EXPECT_TRUE(pressed.wait(1000) || pressed.count() == 1);
    EXPECT_EQ(pressed.count(), 1);
  }
  pressed.clear();
  // On a busy window, neither a key nor a click may ask for files within 300 ms.
  window.setBusy(Busy::yes);
  QTest::keyClick(chooseButton(), Qt::Key_Return);
  QTest::mouseClick(chooseButton(), Qt::LeftButton);
  EXPECT_FALSE(pressed.wait(300)) << "a busy window offers no second dialog";
}

TEST_F(ImportWindowTest, ClosingTheWindowClosesItsDialogsAndSaysSo) {
  QSignalSpy closed(&window, &ImportWindow::closed);
  bool answered = false;
  // An open dialog and two alerts, the second waiting behind the first.
  window.askForFiles("t", "p", [&answered](std::vector<FileLocation>) { answered = true; });
  window.showAlert(AlertContents{"导入未完成", "x", "知道了"});
  window.showAlert(AlertContents{"导入未完成", "waiting", "知道了"});
  ASSERT_NE(shownDialog<OpenDialog>(window), nullptr);

  window.close();
  // Closing emits closed once and hides the dialog and the shown alert at once. The waiting alert
  // goes once events run, and the file callback is never called.
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(shownDialog<QDialog>(window), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(shownDialog<QDialog>(window), nullptr) << "the waiting alert goes too";
  EXPECT_FALSE(answered);
}

TEST(OwnTitleBarTest, TitleBarWithMinimiseAndCloseButNoMaximiseAboveTheSameContent) {
  ImportWindow framed;
  // One window draws its own title bar and one uses Qt's frame, so their contents can be compared.
  ImportWindow window{OwnTitleBar::yes};
  window.show();
  framed.show();
  QCoreApplication::processEvents();

  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint)) << "no frame of Qt's";
  auto* bar = window.findChild<QWidget*>(QStringLiteral("titleBar"));
  ASSERT_NE(bar, nullptr);
  // Size and minimum grow by the bar's height, which leaves the content area the same as in the
  // framed window.
  EXPECT_EQ(window.size(), QSize(640, 440 + bar->height()));
  EXPECT_EQ(window.minimumSize(), QSize(480, 340 + bar->height()));
  EXPECT_EQ(bar->geometry(), QRect(0, 0, 640, bar->height()));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("title"))->text().toStdString(), "Pairwell");
  std::vector<std::string> buttons;
  for (auto* button : bar->findChildren<QAbstractButton*>()) {
    buttons.push_back(button->objectName().toStdString());
    // Title bar buttons take no focus, so Tab stays within the content.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_THAT(buttons, ::testing::UnorderedElementsAre("minimiseButton", "closeButton"));
  // The content is the framed window's, one title bar lower.
  for (const char* name : {"heading", "subtitle", "dropZone", "chooseButton", "statusLine"}) {
    SCOPED_TRACE(name);
    QRect own = window.findChild<QWidget*>(QString::fromLatin1(name))->geometry();
    QRect plain = framed.findChild<QWidget*>(QString::fromLatin1(name))->geometry();
    EXPECT_EQ(own, plain.translated(0, bar->height()));
  }

  QSignalSpy closed(&window, &ImportWindow::closed);
  bar->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(framed.findChild<QWidget*>(QStringLiteral("titleBar"))) << "none under a frame";
}

TEST(CentredFramePositionTest, CentresAndKeepsTheTitleBarOnTheScreen) {
  struct Row {
    const char* name;
    QRect area;
    QSize frame;
    QPoint position;
  };
  const Row rows[] = {
      {"fits", {0, 0, 1024, 700}, {642, 466}, {191, 117}},
      {"fits below a panel", {0, 32, 1024, 668}, {642, 466}, {191, 133}},
      {"taller than the screen (scale 2 on 1280 x 800)", {0, 0, 640, 400}, {642, 466}, {0, 0}},
      {"taller than the area on a second screen", {1280, 24, 640, 376}, {600, 466}, {1300, 24}},
  };
  // Where the frame fits, it is centred: (1024 - 642) / 2 = 191 and (700 - 466) / 2 = 117, and
  // below a 32-high panel, 32 + (668 - 466) / 2 = 133. A frame taller than the area goes to the
  // area's top, and one wider too goes to its left edge, giving 0, 0. On the second screen, x is
  // 1280 + 20 = 1300 and y is the area's top, 24.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(centredFramePosition(row.area, row.frame), row.position);
  }
}

}  // namespace
}  // namespace pairwell

#include "import_window_test.moc"
