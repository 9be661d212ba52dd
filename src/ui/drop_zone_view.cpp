/*
 * Draws the rounded drop panel with two centred labels, and switches its border and background
 * between a resting look and an accent highlight as a drag enters, leaves or is dropped. A drop is
 * read from the pasteboard as URLs. Only when every object read carries one are they passed on, in
 * the drag's order and in one call, to the weakly held delegate. The resting colours come from
 * resetAppearance, which runs at construction, on exit and at the start of every drop.
 */
#include "ui/drop_zone_view.h"

#include <algorithm>

namespace pairwell {

using toolkit::Color;
using toolkit::Font;

DropZoneView::DropZoneView(toolkit::Toolkit& toolkit, toolkit::Rect frame)
    : View(toolkit, frame),
      titleLabel_(
          toolkit::TextField::labelWithString(toolkit, "把实况 ZIP、文件夹，或 JPG＋MOV 拖到这里")),
      detailLabel_(toolkit::TextField::labelWithString(toolkit, "工具会自动配对并写入 Mac“照片”")) {
  // Corner radius, border and colours all need a backing layer; when layer() gives none, these
  // calls and the later colour changes are skipped.
  setWantsLayer(true);
  if (toolkit::Layer* layer = this->layer()) {
    layer->setCornerRadius(18);
    layer->setBorderWidth(2);
  }
  resetAppearance();
  // Drags without a file location are never offered to the panel.
  registerForDraggedTypes({toolkit::PasteboardType::fileURL});

  titleLabel_->setFont(Font::systemFontOfSize(17, toolkit::FontWeight::semibold));
  titleLabel_->setAlignment(toolkit::TextAlignment::center);

  detailLabel_->setFont(Font::systemFontOfSize(13));
  detailLabel_->setTextColor(Color::secondaryLabelColor());
  detailLabel_->setAlignment(toolkit::TextAlignment::center);

  for (const auto& label : {titleLabel_, detailLabel_}) {
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(label);
  }

  // The title's centre sits 13 points above the panel's centre and the detail 10 points below the
  // title, so the pair stays near the middle at any panel size.
  toolkit::LayoutConstraint::activateConstraints({
      titleLabel_->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
      titleLabel_->centerYAnchor().constraintEqualToAnchor(centerYAnchor(), -13),
      detailLabel_->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
      detailLabel_->topAnchor().constraintEqualToAnchor(titleLabel_->bottomAnchor(), 10),
  });
}

toolkit::DragOperation DropZoneView::draggingEntered(const toolkit::DraggingInfo&) {
  if (toolkit::Layer* layer = this->layer()) {
    layer->setBorderColor(Color::controlAccentColor());
    // A faint tint, 8% of the accent colour, under the accent border.
    layer->setBackgroundColor(Color::controlAccentColor().colorWithAlphaComponent(0.08));
  }
  return toolkit::DragOperation::copy;
}

void DropZoneView::draggingExited(const toolkit::DraggingInfo*) {
  resetAppearance();
}

bool DropZoneView::performDragOperation(const toolkit::DraggingInfo& sender) {
  // Back to rest first, whatever the drop turns out to hold.
  resetAppearance();

  auto objects = sender.draggingPasteboard().readObjectsForClasses({toolkit::PasteboardClass::url});
  std::vector<FileLocation> urls;
  // One object without a URL rejects the whole drop: urls stays empty and false is returned, so
  // the delegate never gets a partial list.
  if (objects && std::all_of(objects->begin(), objects->end(),
                             [](const toolkit::PasteboardObject& object) { return object.url; })) {
    for (const toolkit::PasteboardObject& object : *objects) {
      urls.push_back(*object.url);
    }
  }
  if (urls.empty()) {
    return false;
  }
  // A delegate that has gone away still leaves the drop accepted.
  if (std::shared_ptr<DropZoneDelegate> delegate = delegate_.lock()) {
    delegate->dropZone(*this, urls);
  }
  return true;
}

void DropZoneView::resetAppearance() {
  if (toolkit::Layer* layer = this->layer()) {
    layer->setBorderColor(Color::separatorColor());
    layer->setBackgroundColor(Color::controlBackgroundColor().colorWithAlphaComponent(0.65));
  }
}

}  // namespace pairwell
