// The window offscreen: where everything sits, what it shows, the dialog, the alert, the keyboard.
#include "ui/qt/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/temporary_folder.h"
#include "ui/qt/drop_zone_view.h"
#include "ui/qt/open_dialog.h"
#include "ui/qt/system_colors.h"
#include "ui/qt/window_fonts.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One past the last row, unlike QRect::bottom(), which returns y + height - 1; so bottom(heading)
// + 8 leaves eight clear pixels under the heading.
int bottom(const QRect& rect) {
  return rect.y() + rect.height();
}
// Twice the centre, so odd sizes compare exactly.
int doubleCenterX(const QRect& rect) {
  // A widget at x 100 that is 441 wide gives 641. Against the window's 640 that is a difference of
  // 1, which the tests accept as centred to within half a pixel.
  return 2 * rect.x() + rect.width();
}
int doubleCenterY(const QRect& rect) {
  return 2 * rect.y() + rect.height();
}

// The dialog of `window` that is shown, if any.
template <class Dialog>
Dialog* shownDialog(QWidget& window) {
  // The first visible one wins. Dialogs that are closed but not yet deleted stay children while
  // hidden, so they are skipped.
  for (auto* dialog : window.findChildren<Dialog*>()) {
    if (dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

void deleteWhatWaits() {
  // Runs the deletions queued by deleteLater now instead of on a later pass of the event loop, so
  // a QPointer to such an object reads null straight after.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The fonts the program uses, before any window is made: they decide the heights of the lines.
class ProgramFonts {
 public:
  // The constructor does all the work: no state is kept.
  ProgramFonts() { useFontsWithBoldChinese(); }
};

// ProgramFonts is a base class, so its constructor runs before the member `window` is built, and
// the window lays out its lines with these fonts.
class MainWindowTest : public ::testing::Test, private ProgramFonts {
 protected:
  MainWindowTest() {
    // Showing and processing events lets layout and initial focus settle before any test measures
    // geometry or focus.
    window.show();
    QCoreApplication::processEvents();
  }

  template <class Widget>
  Widget* child(const char* name) const {
    auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
    // A missing object fails the test and names it, but the null result is still returned.
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLabel* label(const char* name) const { return child<QLabel>(name); }
  QPushButton* chooseButton() const { return child<QPushButton>("chooseButton"); }
  QWidget* spinner() const { return child<QWidget>("spinner"); }
  QLabel* statusLine() const { return label("statusLine"); }

  MainWindow window;
  // Gives the dialog tests an empty directory to browse and to create files in.
  testing::TemporaryFolder folder;
};

TEST_F(MainWindowTest, ColumnHangsFromTheTopWithItsSpacingsAndSizes) {
  // Size, minimum and maximum are all equal, so the window cannot be resized, and it offers no
  // maximize button.
  EXPECT_EQ(window.size(), QSize(640, 440));
  EXPECT_EQ(window.minimumSize(), QSize(640, 440));
  EXPECT_EQ(window.maximumSize(), QSize(640, 440));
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

  EXPECT_EQ(heading.y(), 34);
  EXPECT_EQ(heading.size(), label("heading")->sizeHint());
  // A doubled centre of 640 puts the centre at x 320, the middle of the 640-wide window.
  EXPECT_LE(std::abs(doubleCenterX(heading) - 640), 1);
  EXPECT_EQ(subtitle.y(), bottom(heading) + 8);
  EXPECT_LE(std::abs(doubleCenterX(subtitle) - 640), 1);
  // With 44-pixel margins on both sides the zone is 44 + 552 + 44 = 640 wide.
  EXPECT_EQ(zone, QRect(44, bottom(subtitle) + 28, 552, 205));
  EXPECT_EQ(choose.y(), bottom(zone) + 22);
  EXPECT_GE(choose.height(), 32);
  EXPECT_LE(std::abs(doubleCenterX(choose) - 640), 1);
  EXPECT_EQ(spin.size(), QSize(16, 16));
  // The spinner's right edge sits 12 pixels left of the button, and the next check aligns their
  // vertical centres.
  EXPECT_EQ(spin.x() + spin.width(), choose.x() - 12);
  EXPECT_LE(std::abs(doubleCenterY(spin) - doubleCenterY(choose)), 1);
  EXPECT_EQ(status.y(), bottom(choose) + 16);
  EXPECT_LE(std::abs(doubleCenterX(status) - 640), 1);
  // The column must end above the window's bottom edge at 440.
  EXPECT_LT(bottom(status), 440);
}

TEST_F(MainWindowTest, RestingWindowShowsItsTextsFontsAndColours) {
  EXPECT_EQ(window.windowTitle().toStdString(), "Pairwell");
  // Rendering at 64 by 64 yields a non-null pixmap only if the icon resource loads and draws.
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
  // Keyboard focus starts on the choose button.
  EXPECT_TRUE(chooseButton()->hasFocus());
  EXPECT_EQ(statusLine()->text().toStdString(), "等待导入");
  EXPECT_EQ(statusLine()->palette().color(QPalette::WindowText),
            colors::secondaryLabel(window.palette()));
  EXPECT_FALSE(spinner()->isVisible());
  EXPECT_FALSE(child<QProgressBar>("progressBar")->isVisible());
  EXPECT_FALSE(child<QPushButton>("showLivePhotosButton")->isVisible());
}

TEST_F(MainWindowTest, BusyDisablesTheButtonAndTurnsTheSpinnerWithoutMovingAnything) {
  QRect buttonBefore = chooseButton()->geometry();
  QRect statusBefore = statusLine()->geometry();

  window.setBusy(Busy::yes);
  // Processing events lets the spinner's show take effect before visibility and geometry are read.
  QCoreApplication::processEvents();
  EXPECT_FALSE(chooseButton()->isEnabled());
  EXPECT_TRUE(spinner()->isVisible());
  // The spinner sits beside the button, so turning it on must not shift the button or the status
  // line.
  EXPECT_EQ(chooseButton()->geometry(), buttonBefore);
  EXPECT_EQ(statusLine()->geometry(), statusBefore);

  window.setBusy(Busy::no);
  EXPECT_TRUE(chooseButton()->isEnabled());
  EXPECT_FALSE(spinner()->isVisible());
  // Re-enabling also hands focus back to the button.
  EXPECT_TRUE(chooseButton()->hasFocus()) << "the keyboard gets the button back";
}

TEST_F(MainWindowTest, StatusLineTakesItsTextAndToneAndStaysCentredWhenTooWide) {
  window.setStatusTone(StatusTone::failure);
  EXPECT_EQ(statusLine()->palette().color(QPalette::WindowText), colors::failure(window.palette()));
  window.setStatusTone(StatusTone::success);
  EXPECT_EQ(statusLine()->palette().color(QPalette::WindowText), colors::success(window.palette()));

  // 200 characters wrapped in bold tags. Plain-text format means the tags show literally and are
  // never rendered.
  window.setStatusText("<b>" + std::string(200, 'x') + "</b>");
  QCoreApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(640, 440)) << "a long line does not widen the window";
  EXPECT_EQ(statusLine()->textFormat(), Qt::PlainText);
  // The label spans the full 640 pixels, is centred and does not wrap, so an overlong line is
  // clipped on both sides instead of growing the window.
  EXPECT_EQ(statusLine()->geometry().x(), 0);
  EXPECT_EQ(statusLine()->geometry().width(), 640);
  EXPECT_EQ(statusLine()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_FALSE(statusLine()->wordWrap());
}

TEST_F(MainWindowTest, ProgressBarShowsTheFractionUnderTheStatusLineWithoutMovingIt) {
  QRect statusBefore = statusLine()->geometry();
  auto* bar = child<QProgressBar>("progressBar");
  struct Row {
    Progress progress;
    int value;
  };
  // The expected values put the bar on a 0 to 1000 scale of the second field over the third. 0 of
  // 0 gives 0, not a division by zero; 1 of 4 gives 250; 5e9 of 1e10 gives 500 with counts beyond
  // 32 bits; 11 of 10 is capped at 1000.
  for (Row row :
       {Row{{ProgressStep::unpacking, 0, 0}, 0}, Row{{ProgressStep::unpacking, 1, 4}, 250},
        Row{{ProgressStep::writing, 5'000'000'000, 10'000'000'000}, 500},
        Row{{ProgressStep::writing, 11, 10}, 1000}}) {
    window.setProgress(row.progress);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), row.value);
  }
  // The bar sits 6 pixels under the status line, centred and at most 4 pixels tall.
  EXPECT_EQ(bar->geometry().y(), bottom(statusBefore) + 6);
  EXPECT_LE(std::abs(doubleCenterX(bar->geometry()) - 640), 1);
  EXPECT_LE(bar->height(), 4);
  EXPECT_EQ(statusLine()->geometry(), statusBefore);

  // No progress hides the bar again.
  window.setProgress(std::nullopt);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(MainWindowTest, OfferedLivePhotosAreAskedForFromTheLinkUntilWithdrawn) {
  // The spy records the arguments of each emission, so the paths can be checked after the click.
  QSignalSpy asked(&window, &MainWindow::livePhotosRequested);
  auto* link = child<QPushButton>("showLivePhotosButton");

  QRect buttonBefore = chooseButton()->geometry();
  QRect statusBefore = statusLine()->geometry();

  window.offerLivePhotos({"/library/day/IMG_0001.HEIC", "/library/day/IMG_0002.HEIC"});
  QCoreApplication::processEvents();
  ASSERT_TRUE(link->isVisible());
  EXPECT_EQ(link->text().toStdString(), "在“照片”中查看");
  // The link goes below the status line, in space that was already free, so nothing in the column
  // moves.
  EXPECT_GE(link->geometry().y(), bottom(statusBefore));
  EXPECT_LE(bottom(link->geometry()), 440) << "inside the window";
  EXPECT_EQ(chooseButton()->geometry(), buttonBefore) << "the column does not move";
  EXPECT_EQ(statusLine()->geometry(), statusBefore);
  link->click();
  ASSERT_EQ(asked.size(), 1);
  // The first argument of the first emission is read as a vector of strings: the same paths, in
  // the same order.
  EXPECT_THAT(asked.front().front().value<std::vector<std::string>>(),
              ElementsAre("/library/day/IMG_0001.HEIC", "/library/day/IMG_0002.HEIC"));

  // An empty list withdraws the offer and hides the link.
  window.offerLivePhotos({});
  EXPECT_FALSE(link->isVisible());
}

TEST_F(MainWindowTest, AlertIsAWindowModalWarningWithPlainTextsAndOneButton) {
  const std::string description = "不支持的文件：<b>notes</b>.txt";
  window.showAlert(AlertContents{"导入未完成", description, "知道了"});

  QPointer<QMessageBox> box = shownDialog<QMessageBox>(window);
  ASSERT_FALSE(box.isNull());
  EXPECT_EQ(box->text().toStdString(), "导入未完成");
  EXPECT_EQ(box->informativeText().toStdString(), description);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  // text() returns the raw string, tags included, so this finds the label holding the description
  // and requires it to be plain text.
  for (auto* text : box->findChildren<QLabel*>()) {
    if (text->text().contains(QStringLiteral("<b>"))) {
      EXPECT_EQ(text->textFormat(), Qt::PlainText) << "a file name is never markup";
    }
  }
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->buttons().front()->text().toStdString(), "知道了");

  // Pressing the only button closes the box. It is deleted later, so it is gone only once the
  // queued deletions run.
  box->buttons().front()->click();
  deleteWhatWaits();
  EXPECT_TRUE(box.isNull());
}

class FileDialogTest : public MainWindowTest {
 protected:
  void ask() {
    // Each answer appends one entry, so `answers` records how many times the callback ran and with
    // what.
    window.askForFiles("选择实况 ZIP、文件夹，或 JPG＋MOV", "导入",
                       [this](std::vector<FileLocation> urls) { answers.push_back(urls); });
    // The dialog is looked up as soon as askForFiles returns, so asking must show it without
    // blocking.
    dialog = shownDialog<OpenDialog>(window);
    ASSERT_FALSE(dialog.isNull());
    // Pointing the dialog at the temporary folder lets typed relative names such as "package"
    // resolve there.
    dialog->setDirectory(QString::fromStdString(folder.path().native()));
  }

  std::vector<std::vector<FileLocation>> answers;
  QPointer<OpenDialog> dialog;
};

TEST_F(FileDialogTest, IsWindowModalAndAsksForAnyNumberOfFilesAndFolders) {
  ask();
  EXPECT_EQ(dialog->windowTitle().toStdString(), "选择实况 ZIP、文件夹，或 JPG＋MOV");
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept).toStdString(), "导入");
  // The mode is ExistingFiles, yet the next test expects folders to be accepted as well.
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  // Either no name filter or the single catch-all filter, so no file type is hidden.
  EXPECT_TRUE(dialog->nameFilters().isEmpty() ||
              dialog->nameFilters() == QStringList(QStringLiteral("All Files (*)")));
  EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog->parentWidget(), &window);
  EXPECT_THAT(answers, IsEmpty()) << "asking returns before the user answers";
}

TEST_F(FileDialogTest, ConfirmingAFolderOrATypedPathAnswersAndCancellingDoesNot) {
  auto package = folder.makeFolder("package");
  auto photo = folder.write("IMG_1.JPG", "photo");
  struct Row {
    const char* name;
    std::function<void(OpenDialog&)> answer;
    std::vector<std::vector<FileLocation>> answers;
  };
  // Each row answers the dialog one way. The expected list holds one call with one location, or no
  // call at all for a cancel.
  const Row rows[] = {
      {"folder selected, confirm button",
       [&](OpenDialog& shown) {
         shown.selectFile(QString::fromStdString(package.native()));
         shown.accept();
       },
       {{package}}},
      {"folder typed, Return",
       [&](OpenDialog& shown) {
         auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
         ASSERT_NE(name, nullptr);
         name->setText(QStringLiteral("package"));
         QTest::keyClick(name, Qt::Key_Return);
       },
       {{package}}},
      {"file typed with its full path, Return",
       [&](OpenDialog& shown) {
         auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
         ASSERT_NE(name, nullptr);
         name->setText(QString::fromStdString(photo.native()));
         QTest::keyClick(name, Qt::Key_Return);
       },
       {{photo}}},
      {"full path typed key by key, Return: only the file, not the folders typed on the way",
       [&](OpenDialog& shown) {
         auto* name = shown.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
         ASSERT_NE(name, nullptr);
         // Typing the path key by key lets the dialog react to each partial path, including the
         // folders on the way. Only the final file may reach the callback.
         QTest::keyClicks(name, QString::fromStdString(photo.native()));
         QCoreApplication::processEvents();
         QTest::keyClick(name, Qt::Key_Return);
       },
       {{photo}}},
      {"cancelled", [](OpenDialog& shown) { shown.reject(); }, {}},
  };
  // Each row asks afresh, because the previous dialog has been deleted by the end of the loop
  // body.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    answers.clear();
    ask();
    row.answer(*dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, row.answers);
    // The dialog is freed with deleteLater: it is still alive after its own signal and gone only
    // after the queued deletions run.
    EXPECT_FALSE(dialog.isNull()) << "never deleted inside its own signal";
    deleteWhatWaits();
    EXPECT_TRUE(dialog.isNull()) << "but soon after";
  }
}

TEST_F(MainWindowTest, ReturnEnterAndSpacePressTheFocusedButton) {
  QSignalSpy pressed(&window, &MainWindow::chooseFilesRequested);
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
    QTest::keyClick(chooseButton(), row.key, row.modifiers);
    // A press by key shows itself briefly before it counts.
    EXPECT_TRUE(pressed.wait(1000) || pressed.count() == 1);
    // Exactly one emission per key, never a double press.
    EXPECT_EQ(pressed.count(), 1);
  }
  pressed.clear();
  // A disabled button ignores both the key and the mouse. 300 ms of silence shows that no request
  // was made.
  window.setBusy(Busy::yes);
  QTest::keyClick(chooseButton(), Qt::Key_Return);
  QTest::mouseClick(chooseButton(), Qt::LeftButton);
  EXPECT_FALSE(pressed.wait(300)) << "a busy window offers no second dialog";
}

TEST_F(MainWindowTest, ClosingTheWindowClosesItsDialogsAndSaysSo) {
  QSignalSpy closed(&window, &MainWindow::closed);
  bool answered = false;
  // The callback only notes whether it ran, so the close can be checked not to count as an answer.
  window.askForFiles("t", "p", [&answered](std::vector<FileLocation>) { answered = true; });
  // The alert opens while the file dialog is still up, so the close below must deal with both
  // dialogs.
  window.showAlert(AlertContents{"导入未完成", "x", "知道了"});
  ASSERT_NE(shownDialog<OpenDialog>(window), nullptr);

  // Closing emits closed once, leaves no visible dialog and never calls the file callback.
  window.close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(shownDialog<QDialog>(window), nullptr);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace pairwell

#include "main_window_test.moc"
