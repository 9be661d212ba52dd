// The main window on the Qt backend, offscreen: what the user sees and what a drop does.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "platform/photo_library/recording_photo_library.h"
#include "platform/queues/manual_queue.h"
#include "platform/toolkit/qt/qt_appearance.h"
#include "platform/toolkit/qt/qt_toolkit.h"
#include "platform/toolkit/qt/qt_widgets.h"
#include "support/temporary_folder.h"
#include "ui/app_delegate.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using toolkit::Color;
using toolkit::qt::LayerWidget;
using toolkit::qt::QtToolkit;
using toolkit::qt::resolvedColor;

// QCoreApplication::instance returns the application object the test program made; the cast takes
// it to be a QApplication, which the widget toolkit below is built on.
QApplication& application() {
  return *static_cast<QApplication*>(QCoreApplication::instance());
}

// bottom and right give the first row and column past the rect: y 10 with height 20 gives 30.
// QRect's own bottom() would give 29 here.
int bottom(const QRect& rect) {
  return rect.y() + rect.height();
}
int right(const QRect& rect) {
  return rect.x() + rect.width();
}
// Twice the centre, so odd sizes compare exactly.
int doubleCenterX(const QRect& rect) {
  // For example, a control 41 wide at x 300 gives 641. That is one off the window width 640, which
  // the tolerance of 1 used in the tests accepts.
  return 2 * rect.x() + rect.width();
}
int doubleCenterY(const QRect& rect) {
  return 2 * rect.y() + rect.height();
}

// Builds drag data carrying one local file URL per path, in the given order. The caller owns the
// returned object, and the tests wrap it in a unique_ptr because the synthetic events only borrow
// it.
QMimeData* fileDrag(const std::vector<std::filesystem::path>& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const auto& path : paths) {
    urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
  }
  data->setUrls(urls);
  return data;
}

// Records each list a drop hands over, one entry per drop, so a test can check both how many drops
// arrived and the order of their files.
class SpyDelegate : public DropZoneDelegate {
 public:
  void dropZone(DropZoneView&, const std::vector<FileLocation>& received) override {
    drops.push_back(received);
  }
  std::vector<std::vector<FileLocation>> drops;
};

class MainWindowQtTest : public ::testing::Test {
 protected:
  // Launching shows the window. The loop picks the visible top-level window titled "Pairwell", and
  // leaves window null if none matches, which the first test asserts against.
  MainWindowQtTest() {
    delegate.applicationDidFinishLaunching();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible() && widget->windowTitle() == "Pairwell") {
        window = widget;
      }
    }
    // The root view lists its subviews in the order the accessors below index: heading, subtitle,
    // drop zone, button, status line, spinner.
    std::shared_ptr<toolkit::View> root = delegate.controller()->view();
    for (const auto& view : root->subviews()) {
      controls.push_back(QtToolkit::widgetOf(*view));
    }
  }

  // Each accessor yields null if the control at that index has another type; at() throws if there
  // are fewer controls than the index needs.
  QLabel* label(std::size_t index) const { return dynamic_cast<QLabel*>(controls.at(index)); }
  LayerWidget* dropZone() const { return dynamic_cast<LayerWidget*>(controls.at(2)); }
  QPushButton* button() const { return dynamic_cast<QPushButton*>(controls.at(3)); }
  QLabel* status() const { return label(4); }
  QWidget* spinner() const { return controls.at(5); }

  // Runs `steps` while answering the alert they show; returns the alert's texts, icon and buttons.
  QStringList answeringAlert(const std::function<void()>& steps) {
    QStringList seen;
    // A zero-delay timer fires only once an event loop turns, and the alert's modal loop turns
    // inside steps(). The timer reads the active modal box and clicks its first button so that
    // loop ends and steps() can return.
    QTimer::singleShot(0, [&seen] {
      auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
      // With no message box up, the list stays empty and the caller's comparison fails.
      if (box == nullptr) {
        return;
      }
      // The icon is reduced to "warning" or "other" so the whole result compares as a list of
      // strings.
      seen << box->text() << box->informativeText()
           << (box->icon() == QMessageBox::Warning ? "warning" : "other");
      for (QAbstractButton* button : box->buttons()) {
        seen << button->text();
      }
      box->buttons().front()->click();
    });
    steps();
    return seen;
  }

  // Members are constructed in declaration order, so the toolkit, queues and library all exist
  // before app and delegate take references to them.
  QtToolkit toolkit{application()};
  // Manual queues hold work until a test runs it, which lets a test stop a run between its steps
  // and inspect the window.
  queues::ManualQueue mainQueue;
  queues::ManualQueue scanQueue;
  photos::RecordingPhotoLibrary photos;
  toolkit::Application app{toolkit};
  AppDelegate delegate{app, MainViewServices{toolkit, mainQueue, scanQueue, photos}};
  QWidget* window = nullptr;
  std::vector<QWidget*> controls;
  testing::TemporaryFolder folder;
};

TEST_F(MainWindowQtTest, WindowIsTitledFixedSizeAndCentred) {
  ASSERT_NE(window, nullptr);
  // Equal size, minimum and maximum fix the window at 640 by 440.
  EXPECT_EQ(window->size(), QSize(640, 440));
  EXPECT_EQ(window->minimumSize(), QSize(640, 440));
  EXPECT_EQ(window->maximumSize(), QSize(640, 440));
  Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  QRect screen = window->screen()->availableGeometry();
  QRect frame = window->frameGeometry();
  // This is zero when the left margin equals the right. A 642-wide frame at x 191 on a 1024-wide
  // area gives 382 + 642 - 1024 = 0; the tolerance of 1 allows for an odd leftover pixel.
  EXPECT_LE(std::abs(2 * (frame.x() - screen.x()) + frame.width() - screen.width()), 1);
  EXPECT_LE(std::abs(2 * (frame.y() - screen.y()) + frame.height() - screen.height()), 1);
}

TEST_F(MainWindowQtTest, ControlsSitWhereTheirConstraintsPutThem) {
  ASSERT_EQ(controls.size(), 6u);
  QRect heading = controls[0]->geometry();
  QRect subtitle = controls[1]->geometry();
  QRect zone = controls[2]->geometry();
  QRect choose = controls[3]->geometry();
  QRect statusLine = controls[4]->geometry();
  QRect spin = controls[5]->geometry();

  // The heading hangs 34 from the top at its natural size; each later control is placed by its gap
  // to the bottom of the one above it.
  EXPECT_EQ(heading.y(), 34);
  EXPECT_EQ(heading.size(), controls[0]->sizeHint());
  EXPECT_LE(std::abs(doubleCenterX(heading) - 640), 1);
  EXPECT_EQ(subtitle.y(), bottom(heading) + 8);
  EXPECT_LE(std::abs(doubleCenterX(subtitle) - 640), 1);
  // The zone keeps 44 on each side, so its width is 640 - 88 = 552.
  EXPECT_EQ(zone, QRect(44, bottom(subtitle) + 28, 552, 205));
  EXPECT_EQ(choose.y(), bottom(zone) + 22);
  EXPECT_LE(std::abs(doubleCenterX(choose) - 640), 1);
  EXPECT_EQ(spin.size(), QSize(16, 16));
  // The spinner sits 12 left of the button, vertically centred on it.
  EXPECT_EQ(right(spin), choose.x() - 12);
  EXPECT_LE(std::abs(doubleCenterY(spin) - doubleCenterY(choose)), 1);
  EXPECT_EQ(statusLine.y(), bottom(choose) + 16);
  EXPECT_LE(std::abs(doubleCenterX(statusLine) - 640), 1);
  EXPECT_LT(bottom(statusLine), 440);

  // The panel's two lines: the title's centre 13 above the middle, the detail 10 below it.
  auto lines = controls[2]->findChildren<QLabel*>();
  ASSERT_EQ(lines.size(), 2);
  QRect title = lines[0]->geometry();
  QRect detail = lines[1]->geometry();
  // Geometry here is relative to the panel, whose doubled centre equals its height, 205. A centre
  // 13 above the middle is 26 less in doubled units, which gives 179.
  EXPECT_LE(std::abs(doubleCenterY(title) - (205 - 26)), 1);
  EXPECT_LE(std::abs(doubleCenterX(title) - 552), 1);
  EXPECT_EQ(detail.y(), bottom(title) + 10);
  EXPECT_LE(std::abs(doubleCenterX(detail) - 552), 1);
}

TEST_F(MainWindowQtTest, RestingWindowShowsItsTextsFontsAndLook) {
  EXPECT_EQ(label(0)->text().toStdString(), "Pairwell");
  EXPECT_EQ(label(0)->font().pixelSize(), 26);
  EXPECT_EQ(label(0)->font().weight(), QFont::Bold);
  EXPECT_EQ(label(1)->text().toStdString(), "将配对的照片和视频作为一张 Live Photo 写入照片图库");
  EXPECT_EQ(button()->text().toStdString(), "选择实况包…");
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_EQ(status()->text().toStdString(), "等待导入");
  EXPECT_EQ(status()->palette().color(QPalette::WindowText),
            resolvedColor(Color::secondaryLabelColor()));
  EXPECT_FALSE(spinner()->isVisible());

  auto lines = controls[2]->findChildren<QLabel*>();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]->text().toStdString(), "把实况 ZIP、文件夹，或 JPG＋MOV 拖到这里");
  EXPECT_EQ(lines[0]->font().pixelSize(), 17);
  EXPECT_EQ(lines[0]->font().weight(), QFont::DemiBold);
  EXPECT_EQ(lines[1]->text().toStdString(), "工具会自动配对并写入 Mac“照片”");
  EXPECT_EQ(lines[1]->font().pixelSize(), 13);

  EXPECT_TRUE(dropZone()->wantsLayer());
  EXPECT_EQ(dropZone()->cornerRadius(), 18);
  EXPECT_EQ(dropZone()->borderWidth(), 2);
  EXPECT_EQ(dropZone()->borderColor(), resolvedColor(Color::separatorColor()));
  EXPECT_EQ(dropZone()->backgroundColor(),
            resolvedColor(Color::controlBackgroundColor().colorWithAlphaComponent(0.65)));
}

TEST_F(MainWindowQtTest, FileDragHighlightsInTheAccentColourAndDropStartsARun) {
  // Both files share the stem IMG_1, so the scan can pair them.
  auto pair =
      std::vector<std::filesystem::path>{folder.write("IMG_1.JPG"), folder.write("IMG_1.MOV")};
  std::unique_ptr<QMimeData> data(fileDrag(pair));
  QPoint middle = dropZone()->rect().center();

  // The drag offers copy or move; the checks that follow expect the zone to choose copy.
  QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(dropZone(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
  EXPECT_EQ(dropZone()->borderColor(), QApplication::palette().color(QPalette::Highlight));
  EXPECT_EQ(dropZone()->backgroundColor(),
            resolvedColor(Color::controlAccentColor().colorWithAlphaComponent(0.08)));

  QDragLeaveEvent leave;
  QApplication::sendEvent(dropZone(), &leave);
  EXPECT_EQ(dropZone()->borderColor(), resolvedColor(Color::separatorColor()));
  EXPECT_EQ(dropZone()->backgroundColor(),
            resolvedColor(Color::controlBackgroundColor().colorWithAlphaComponent(0.65)));

  QRect buttonBefore = button()->geometry();
  // Entering again makes the drop follow an accepted enter, as in a real drag, since the leave
  // above reset the highlight.
  QApplication::sendEvent(dropZone(), &enter);
  QDropEvent drop(QPointF(middle), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(dropZone(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
  EXPECT_EQ(dropZone()->borderColor(), resolvedColor(Color::separatorColor()));

  EXPECT_EQ(status()->text().toStdString(), "正在读取并配对文件…");
  EXPECT_FALSE(button()->isEnabled());
  EXPECT_TRUE(spinner()->isVisible());
  EXPECT_EQ(button()->geometry(), buttonBefore) << "the spinner never moves the button";
  // The drop only queues the scan; nothing runs until the test runs the queues.
  EXPECT_EQ(scanQueue.pendingCount(), 1u);

  // Runs the queued jobs one at a time in the order the run hands them on: the scan, a main-queue
  // job, the library's pending work, then the main-queue job that reports the result.
  scanQueue.runNext();
  mainQueue.runNext();
  photos.runAll();
  mainQueue.runNext();
  EXPECT_EQ(status()->text().toStdString(), "导入成功：1 张实况照片已加入“照片”");
  EXPECT_EQ(status()->palette().color(QPalette::WindowText),
            resolvedColor(Color::systemGreenColor()));
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_FALSE(spinner()->isVisible());
}

TEST_F(MainWindowQtTest, DropOfSeveralFilesReachesTheDelegateInOrder) {
  auto spy = std::make_shared<SpyDelegate>();
  // A separate zone outside the window, with an empty frame, so the spy is its only delegate.
  auto zone = std::make_shared<DropZoneView>(toolkit, toolkit::Rect{});
  zone->setDelegate(spy);
  // The paths need not exist and are out of name order, so the check shows they arrive as dropped
  // rather than sorted.
  std::vector<std::filesystem::path> paths = {"/tmp/c.zip", "/tmp/a.JPG", "/tmp/b.MOV"};
  std::unique_ptr<QMimeData> data(fileDrag(paths));

  QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(QtToolkit::widgetOf(*zone), &enter);
  QDropEvent drop(QPointF(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(QtToolkit::widgetOf(*zone), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_THAT(spy->drops, ElementsAre(paths));
}

TEST_F(MainWindowQtTest, DragWithoutFileURLsIsNotOffered) {
  auto data = std::make_unique<QMimeData>();
  // A web URL is not a local file, so the zone refuses the enter and keeps its resting border.
  data->setUrls({QUrl("https://example.com/a.zip")});

  QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dropZone(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_EQ(dropZone()->borderColor(), resolvedColor(Color::separatorColor()));
}

TEST_F(MainWindowQtTest, FailureShowsTheErrorInRedAndInAModalAlert) {
  // Opening with an empty file list still starts a run, and its scan finds no pairs.
  delegate.application(app, {});
  EXPECT_TRUE(spinner()->isVisible());

  scanQueue.runNext();
  // This main-queue job delivers the failure and shows the modal alert, which answeringAlert
  // records and dismisses.
  QStringList alert = answeringAlert([&] { mainQueue.runNext(); });

  const std::string noPairs =
      "没有找到可以配对的 JPG/HEIC 与 MOV。请确认两个文件来自同一张实况照片。";
  EXPECT_EQ(alert,
            (QStringList{"导入未完成", QString::fromStdString(noPairs), "warning", "知道了"}));
  EXPECT_EQ(status()->text().toStdString(), noPairs);
  EXPECT_EQ(status()->palette().color(QPalette::WindowText),
            resolvedColor(Color::systemRedColor()));
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_FALSE(spinner()->isVisible());
}

}  // namespace
}  // namespace pairwell
