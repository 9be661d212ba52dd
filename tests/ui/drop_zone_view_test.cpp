/*
 * Checks DropZoneView against a recording toolkit that logs every toolkit call as a string. The
 * tests cover the calls made while the view is built, where the two labels land after a frame is
 * set, the highlight shown while a drag is over the view and its removal, and how dropped file
 * locations reach the delegate. The fixture names the view "zone" so that later entries read
 * "zone.…" instead of "view#1". It then sets a SpyDelegate and clears the log, so each test sees
 * only its own calls.
 */
#include "ui/drop_zone_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/toolkit/recording/recording_dragging_info.h"
#include "platform/toolkit/recording/recording_toolkit.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using toolkit::DragOperation;
using toolkit::PasteboardObject;
using toolkit::recording::RecordingDraggingInfo;

// The two log entries that bring back the resting look. The name "zone" in them comes from the
// fixture's setName, so they match only in fixture tests. They are expected after an exit and
// after every drop, accepted or refused.
const char* const restingBorder = "zone.layer.setBorderColor(separatorColor)";
const char* const restingBackground =
    "zone.layer.setBackgroundColor(controlBackgroundColor alpha 0.65)";

// Records each delivery as one entry, so the number of entries is the number of deliveries, and
// each entry keeps its order and any duplicates.
class SpyDelegate : public DropZoneDelegate {
 public:
  void dropZone(DropZoneView&, const std::vector<FileLocation>& received) override {
    drops.push_back(received);
  }
  std::vector<std::vector<FileLocation>> drops;
};

class DropZoneViewTest : public ::testing::Test {
 protected:
  DropZoneViewTest() {
    zone = std::make_shared<DropZoneView>(toolkit, toolkit::Rect{});
    toolkit::recording::RecordingToolkit::setName(*zone, "zone");
    zone->setDelegate(delegate);
    toolkit.log().clear();
  }

  toolkit::recording::RecordingToolkit toolkit;
  std::shared_ptr<SpyDelegate> delegate = std::make_shared<SpyDelegate>();
  std::shared_ptr<DropZoneView> zone;
};

// Uses no fixture, so the log holds the constructor's own calls under numbered names: view#1 is
// the zone, label#2 the title and label#3 the detail. The texts are set first, then the layer look
// and the fileURL drag type, then fonts and subviews, and finally one batch of constraints.
TEST(DropZoneViewBuild, RestingLookTextsAndLayout) {
  toolkit::recording::RecordingToolkit toolkit;
  auto zone = std::make_shared<DropZoneView>(toolkit, toolkit::Rect{});

  EXPECT_THAT(
      toolkit.log(),
      ElementsAre("label#2.setStringValue(把实况 ZIP、文件夹，或 JPG＋MOV 拖到这里)",
                  "label#3.setStringValue(工具会自动配对并写入 Mac“照片”)",
                  "view#1.setWantsLayer(true)", "view#1.layer.setCornerRadius(18)",
                  "view#1.layer.setBorderWidth(2)", "view#1.layer.setBorderColor(separatorColor)",
                  "view#1.layer.setBackgroundColor(controlBackgroundColor alpha 0.65)",
                  "view#1.registerForDraggedTypes(fileURL)", "label#2.setFont(system 17 semibold)",
                  "label#2.setAlignment(center)", "label#3.setFont(system 13 regular)",
                  "label#3.setTextColor(secondaryLabelColor)", "label#3.setAlignment(center)",
                  "label#2.setTranslatesAutoresizingMaskIntoConstraints(false)",
                  "view#1.addSubview(label#2)",
                  "label#3.setTranslatesAutoresizingMaskIntoConstraints(false)",
                  "view#1.addSubview(label#3)",
                  "activateConstraints(label#2.centerX == view#1.centerX; label#2.centerY == "
                  "view#1.centerY - "
                  "13; label#3.centerX == view#1.centerX; label#3.top == label#2.bottom + 10)"));
  // No delegate is set until setDelegate is called.
  EXPECT_EQ(zone->delegate(), nullptr);

  // The title sits 13 points above the middle, the detail 10 points below the title.
  zone->setFrame(toolkit::Rect{{0, 0}, {552, 205}});
  // Subview order follows the addSubview order in the log: title first, detail second.
  auto title = zone->subviews()[0]->frame();
  auto detail = zone->subviews()[1]->frame();
  // With a height of 205 the middle is 102.5, so the title's centre is 89.5; a width of 552
  // centres both labels at x 276.
  EXPECT_EQ(title.origin.y + title.size.height / 2, 205 / 2.0 - 13);
  EXPECT_EQ(title.origin.x + title.size.width / 2, 276);
  EXPECT_EQ(detail.origin.y, title.origin.y + title.size.height + 10);
  EXPECT_EQ(detail.origin.x + detail.size.width / 2, 276);
}

TEST_F(DropZoneViewTest, DragThatEntersAndLeavesRestoresTheRestingLook) {
  // With no pasteboard answer at all, entering still returns copy, so the highlight does not
  // depend on what is dragged. The exit accepts a null argument.
  EXPECT_EQ(zone->draggingEntered(RecordingDraggingInfo(std::nullopt)), DragOperation::copy);
  zone->draggingExited(nullptr);

  EXPECT_THAT(toolkit.log(),
              ElementsAre("zone.layer.setBorderColor(controlAccentColor)",
                          "zone.layer.setBackgroundColor(controlAccentColor alpha 0.08)",
                          restingBorder, restingBackground));
  EXPECT_THAT(delegate->drops, IsEmpty());
}

TEST_F(DropZoneViewTest, DropOfThreeItemsReachesTheDelegateOnceInOrder) {
  // The duplicate and the upper-case extension are kept so the test can show the view passes the
  // list on unchanged, without dropping repeats or filtering names.
  std::vector<FileLocation> urls = {"/d/b.zip", "/d/a.JPG", "/d/b.zip"};
  zone->draggingEntered(RecordingDraggingInfo::ofFiles(urls));
  // Cleared after the enter so only the drop's own calls remain.
  toolkit.log().clear();

  EXPECT_TRUE(zone->performDragOperation(RecordingDraggingInfo::ofFiles(urls)));
  EXPECT_THAT(toolkit.log(), ElementsAre(restingBorder, restingBackground));
  EXPECT_THAT(delegate->drops, ElementsAre(urls));
}

TEST_F(DropZoneViewTest, DropWithoutUsableURLsIsRefused) {
  struct Row {
    const char* name;
    std::optional<std::vector<PasteboardObject>> objects;
  };
  const Row rows[] = {
      {"no answer", std::nullopt},
      {"empty answer", std::vector<PasteboardObject>{}},
      {"one object is no URL", std::vector<PasteboardObject>{{FileLocation("/d/a.zip")}, {}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, since each refused drop logs its own restore.
    toolkit.log().clear();
    EXPECT_FALSE(zone->performDragOperation(RecordingDraggingInfo(row.objects)));
    EXPECT_THAT(toolkit.log(), ElementsAre(restingBorder, restingBackground));
  }
  EXPECT_THAT(delegate->drops, IsEmpty());
}

TEST_F(DropZoneViewTest, DropWithURLsAndNoDelegateIsAccepted) {
  delegate.reset();

  EXPECT_TRUE(zone->performDragOperation(RecordingDraggingInfo::ofFiles({"/d/a.zip"})));
  EXPECT_EQ(zone->delegate(), nullptr);
}

}  // namespace
}  // namespace pairwell
