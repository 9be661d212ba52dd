#pragma once

#include <memory>

#include "platform/toolkit/text_field.h"
#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/view.h"
#include "ui/drop_zone_delegate.h"

namespace pairwell {

// The rounded panel that Live Photo packages are dropped on. It shows what to drop, lights up in
// the accent colour while files are dragged over it, and hands every dropped location, unfiltered
// and in one call, to its delegate.
class DropZoneView : public toolkit::View {
 public:
  // The panel in its resting look; its size comes from the constraints its superview sets.
  DropZoneView(toolkit::Toolkit& toolkit, toolkit::Rect frame);

  std::shared_ptr<DropZoneDelegate> delegate() const { return delegate_.lock(); }
  // Held weakly: a delegate that goes away leaves the panel without one.
  void setDelegate(std::weak_ptr<DropZoneDelegate> delegate) { delegate_ = std::move(delegate); }

  // Highlights the panel and offers a copy, whatever is dragged.
  toolkit::DragOperation draggingEntered(const toolkit::DraggingInfo& sender) override;
  void draggingExited(const toolkit::DraggingInfo* sender) override;
  // Reads the dropped URLs and hands them to the delegate; false when the drop held none, or
  // held anything that is not a file URL.
  bool performDragOperation(const toolkit::DraggingInfo& sender) override;

 private:
  // The resting border and background colours.
  void resetAppearance();

  std::weak_ptr<DropZoneDelegate> delegate_;
  std::shared_ptr<toolkit::TextField> titleLabel_;
  std::shared_ptr<toolkit::TextField> detailLabel_;
};

}  // namespace pairwell
