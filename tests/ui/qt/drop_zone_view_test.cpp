/*
 * Tests the drop panel on its own at the window's 552 by 205 size, feeding it synthetic enter,
 * leave and drop events. The fixture's enter and drop helpers each send one event at a fixed
 * point, record the action the panel chose and return whether it accepted; expectResting compares
 * the unhighlighted look with colours taken from the palette. A spy delegate collects each dropped
 * list. The tests can then check which local paths a drop yields, which drags are refused whole,
 * and that a drop with no delegate is still taken.
 */
#include "ui/qt/drop_zone_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include "ui/qt/system_colors.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One entry per drop, with the files kept in their order.
class SpyDelegate : public DropZoneDelegate {
 public:
  void dropZone(const std::vector<FileLocation>& received) override { drops.push_back(received); }
  std::vector<std::vector<FileLocation>> drops;
};

// Each URL is parsed as given, so tests can pass percent escapes, hosts and other schemes
// unchanged.
std::unique_ptr<QMimeData> dragOf(const QStringList& urls) {
  auto data = std::make_unique<QMimeData>();
  QList<QUrl> list;
  for (const QString& url : urls) {
    list << QUrl(url);
  }
  data->setUrls(list);
  return data;
}

class DropZoneViewTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the spy exists when it is set as delegate. The
  // panel is shown so that its layout and events apply.
  DropZoneViewTest() {
    zone.resize(552, 205);
    zone.setDelegate(spy);
    zone.show();
  }

  // Sends a drag entering the panel; returns whether the panel took it.
  bool enter(const QMimeData& data) {
    QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&zone, &event);
    // Records the action the panel set, so a test can check it picked copy out of copy-or-move.
    offered = event.dropAction();
    return event.isAccepted();
  }
  bool drop(const QMimeData& data) {
    QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&zone, &event);
    offered = event.dropAction();
    return event.isAccepted();
  }
  void expectResting() {
    EXPECT_FALSE(zone.isHighlighted());
    EXPECT_EQ(zone.borderColor(), colors::separator(zone.palette()));
    QColor background = colors::controlBackground(zone.palette());
    // The resting fill is the control background at 65% opacity.
    background.setAlphaF(0.65F);
    EXPECT_EQ(zone.backgroundColor(), background);
  }

  DropZoneView zone;
  std::shared_ptr<SpyDelegate> spy = std::make_shared<SpyDelegate>();
  Qt::DropAction offered = Qt::IgnoreAction;
};

TEST_F(DropZoneViewTest, RestsWithItsTwoCentredLines) {
  expectResting();
  auto* title = zone.findChild<QLabel*>(QStringLiteral("dropZoneTitle"));
  auto* detail = zone.findChild<QLabel*>(QStringLiteral("dropZoneDetail"));
  ASSERT_TRUE(title && detail);
  EXPECT_EQ(title->text().toStdString(), "把实况 ZIP、文件夹，或 JPG＋MOV 拖到这里");
  EXPECT_EQ(title->font().pixelSize(), 17);
  EXPECT_EQ(title->font().weight(), QFont::DemiBold);
  EXPECT_EQ(detail->text().toStdString(), "工具会自动配对并写入“照片”");
  EXPECT_EQ(detail->font().pixelSize(), 13);
  EXPECT_EQ(detail->palette().color(QPalette::WindowText), colors::secondaryLabel(zone.palette()));

  // The title's middle 13 above the panel's, the detail line 10 below the title.
  QRect titleBox = title->geometry();
  QRect detailBox = detail->geometry();
  // The doubled centre is compared with the panel height 205: a centre 13 above the middle is 26
  // less, which gives 179.
  EXPECT_LE(std::abs((2 * titleBox.y() + titleBox.height()) - (205 - 26)), 1);
  EXPECT_EQ(detailBox.y(), titleBox.y() + titleBox.height() + 10);
  EXPECT_LE(std::abs(2 * titleBox.x() + titleBox.width() - 552), 1);
  EXPECT_LE(std::abs(2 * detailBox.x() + detailBox.width() - 552), 1);
}

TEST_F(DropZoneViewTest, FileDragLightsUpOffersACopyAndLeavingRestores) {
  auto data = dragOf({"file:///tmp/a.zip"});
  ASSERT_TRUE(enter(*data));
  EXPECT_EQ(offered, Qt::CopyAction);
  EXPECT_TRUE(zone.isHighlighted());
  EXPECT_EQ(zone.borderColor(), colors::accent(zone.palette()));
  QColor accent = colors::accent(zone.palette());
  // While highlighted, the fill is the accent at 8% opacity and the border takes the accent in
  // full.
  accent.setAlphaF(0.08F);
  EXPECT_EQ(zone.backgroundColor(), accent);

  QDragLeaveEvent leave;
  QApplication::sendEvent(&zone, &leave);
  expectResting();
  EXPECT_THAT(spy->drops, IsEmpty());
}

TEST_F(DropZoneViewTest, DropHandsEveryFileToTheDelegateInOrderAndRestores) {
  // The escapes in the second URL decode to a UTF-8 folder name. The bare %FF stays as a raw byte
  // in the path, the localhost host counts as local, and the repeated c.zip is kept.
  auto data = dragOf({"file:///tmp/c.zip", "file:///tmp/%E5%AE%9E%E5%86%B5/a.JPG",
                      "file://localhost/tmp/%FF.MOV", "file:///tmp/c.zip"});
  enter(*data);
  EXPECT_TRUE(drop(*data));
  EXPECT_EQ(offered, Qt::CopyAction);
  expectResting();
  EXPECT_THAT(spy->drops, ElementsAre(std::vector<FileLocation>{"/tmp/c.zip", "/tmp/实况/a.JPG",
                                                                "/tmp/\xff.MOV", "/tmp/c.zip"}));
}

TEST_F(DropZoneViewTest, DragsWithoutLocalFilesAreRefused) {
  struct Row {
    const char* name;
    std::unique_ptr<QMimeData> data;
    bool entered;
  };
  auto text = std::make_unique<QMimeData>();
  text->setText(QStringLiteral("/tmp/a.zip"));
  // The first three drags are refused at enter. A file among web URLs is let in, but its drop is
  // still refused whole.
  Row rows[] = {
      {"text only", std::move(text), false},
      {"web address", dragOf({"https://example.com/a.zip"}), false},
      {"another host's file", dragOf({"file://server/a.zip"}), false},
      {"a file among web addresses", dragOf({"file:///tmp/a.zip", "https://example.com/b"}), true},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(enter(*row.data), row.entered);
    EXPECT_FALSE(drop(*row.data)) << "the whole drop is refused";
    expectResting();
  }
  EXPECT_THAT(spy->drops, IsEmpty());
}

TEST_F(DropZoneViewTest, DropWithoutADelegateIsTakenAndGoesNowhere) {
  // Drops the fixture's pointer to the spy, the one the zone was given; the zone must still take
  // the drop.
  spy.reset();
  auto data = dragOf({"file:///tmp/a.zip"});
  enter(*data);
  EXPECT_TRUE(drop(*data));
  expectResting();
}

}  // namespace
}  // namespace pairwell
