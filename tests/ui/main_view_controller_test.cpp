#include "ui/main_view_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/toolkit/recording/recording_dragging_info.h"
#include "ui/ui_fixture.h"

namespace pairwell::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class MainViewControllerTest : public ::testing::Test, protected UiFixture {};

TEST_F(MainViewControllerTest, BuildsTheControlsInTheirRestingState) {
  auto controller =
      std::make_shared<MainViewController>(MainViewServices{toolkit, mainQueue, scanQueue, photos});
  std::shared_ptr<toolkit::View> root = controller->view();

  EXPECT_EQ(root->frame(), (toolkit::Rect{{0, 0}, {640, 440}}));
  ASSERT_EQ(root->subviews().size(), 6u);
  auto heading = std::dynamic_pointer_cast<toolkit::TextField>(root->subviews()[0]);
  auto subtitle = std::dynamic_pointer_cast<toolkit::TextField>(root->subviews()[1]);
  auto dropZone = std::dynamic_pointer_cast<DropZoneView>(root->subviews()[2]);
  auto chooseButton = std::dynamic_pointer_cast<toolkit::Button>(root->subviews()[3]);
  auto statusLine = std::dynamic_pointer_cast<toolkit::TextField>(root->subviews()[4]);
  auto spinner = std::dynamic_pointer_cast<toolkit::ProgressIndicator>(root->subviews()[5]);
  ASSERT_TRUE(heading && subtitle && dropZone && chooseButton && statusLine && spinner);

  EXPECT_EQ(heading->stringValue(), "Pairwell");
  EXPECT_EQ(heading->font(), toolkit::Font::systemFontOfSize(26, toolkit::FontWeight::bold));
  EXPECT_EQ(subtitle->stringValue(), "将配对的照片和视频作为一张 Live Photo 写入照片图库");
  EXPECT_EQ(subtitle->textColor(), toolkit::Color::secondaryLabelColor());
  EXPECT_EQ(subtitle->font(), toolkit::Font{});
  EXPECT_EQ(chooseButton->title(), "选择实况包…");
  EXPECT_TRUE(chooseButton->isEnabled());
  EXPECT_EQ(statusLine->stringValue(), "等待导入");
  EXPECT_EQ(statusLine->textColor(), toolkit::Color::secondaryLabelColor());
  EXPECT_EQ(statusLine->alignment(), toolkit::TextAlignment::center);
  EXPECT_FALSE(spinner->isAnimating());
  EXPECT_EQ(dropZone->delegate(), controller);

  EXPECT_THAT(toolkit.log(), Contains("button#4.setTargetAndAction(target chooseFiles)"));
  EXPECT_THAT(toolkit.log(), Contains("progress#6.setDisplayedWhenStopped(false)"));
  EXPECT_THAT(toolkit.log(), Contains("progress#6.setStyle(spinning)"));
  EXPECT_THAT(toolkit.log(), Contains("progress#6.setControlSize(small)"));
  EXPECT_THAT(toolkit.log(), Contains("button#4.setControlSize(large)"));
  EXPECT_THAT(toolkit.log(), Contains("button#4.setBezelStyle(push)"));
}

TEST_F(MainViewControllerTest, PlacesTheColumnByItsFourteenConstraints) {
  auto controller =
      std::make_shared<MainViewController>(MainViewServices{toolkit, mainQueue, scanQueue, photos});
  std::shared_ptr<toolkit::View> root = controller->view();

  EXPECT_THAT(
      toolkit.log(),
      Contains("activateConstraints(label#8.top == view#7.top + 34; label#8.centerX == "
               "view#7.centerX; label#9.top == label#8.bottom + 8; label#9.centerX == "
               "view#7.centerX; view#1.top == label#9.bottom + 28; view#1.leading == "
               "view#7.leading + 44; view#1.trailing == view#7.trailing - 44; view#1.height == "
               "205; button#4.top == view#1.bottom + 22; button#4.centerX == view#7.centerX; "
               "progress#6.centerY == button#4.centerY; progress#6.trailing == button#4.leading "
               "- 12; label#5.top == button#4.bottom + 16; label#5.centerX == view#7.centerX)"));

  // The recording toolkit measures 8 points per byte of text, 16 high; buttons 32 high.
  auto frame = [&](std::size_t index) { return root->subviews()[index]->frame(); };
  auto bottom = [](toolkit::Rect rect) { return rect.origin.y + rect.size.height; };
  auto centerX = [](toolkit::Rect rect) { return rect.origin.x + rect.size.width / 2; };
  EXPECT_EQ(frame(0).origin.y, 34);
  EXPECT_EQ(centerX(frame(0)), 320);
  EXPECT_EQ(frame(1).origin.y, bottom(frame(0)) + 8);
  EXPECT_EQ(centerX(frame(1)), 320);
  EXPECT_EQ(frame(2), (toolkit::Rect{{44, bottom(frame(1)) + 28}, {552, 205}}));
  EXPECT_EQ(frame(3).origin.y, bottom(frame(2)) + 22);
  EXPECT_EQ(centerX(frame(3)), 320);
  EXPECT_EQ(frame(5).origin.x + frame(5).size.width, frame(3).origin.x - 12);
  EXPECT_EQ(frame(5).origin.y + frame(5).size.height / 2,
            frame(3).origin.y + frame(3).size.height / 2);
  EXPECT_EQ(frame(4).origin.y, bottom(frame(3)) + 16);
  EXPECT_EQ(centerX(frame(4)), 320);
}

TEST_F(MainViewControllerTest, LongStatusStaysCentredWithoutLimit) {
  auto controller = makeController();
  status->setStringValue(std::string(200, 'x'));

  toolkit::Rect line = status->frame();
  EXPECT_EQ(line.size.width, 1600);
  EXPECT_EQ(line.origin.x + line.size.width / 2, 320);
  EXPECT_LT(line.origin.x, 0);
}

TEST_F(MainViewControllerTest, DropStartsARunWithTheDroppedItems) {
  auto controller = makeController();
  auto dropZone = std::dynamic_pointer_cast<DropZoneView>(controller->view()->subviews()[2]);
  auto pair = writePair("loose", "IMG_0001");

  EXPECT_TRUE(dropZone->performDragOperation(
      toolkit::recording::RecordingDraggingInfo::ofFiles({pair[0], pair[1], pair[0]})));
  EXPECT_EQ(scanQueue.pendingCount(), 1u);
  runAll();
  EXPECT_EQ(status->stringValue(), "导入成功：1 张实况照片已加入“照片”");
}

}  // namespace
}  // namespace pairwell::testing
