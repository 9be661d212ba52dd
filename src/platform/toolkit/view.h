#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/color.h"
#include "platform/toolkit/dragging.h"
#include "platform/toolkit/geometry.h"
#include "platform/toolkit/layout_constraint.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/peers.h"
#include "platform/toolkit/toolkit.h"

namespace pairwell::toolkit {

// The drawing surface behind a layer-backed view: rounded corners, a border and a background.
class Layer {
 public:
  explicit Layer(ViewPeer& peer) : peer_(peer) {}

  void setCornerRadius(double radius);
  void setBorderWidth(double width);
  // The colour's actual value is taken now; later changes of the system colours do not reach it.
  void setBorderColor(const Color& color);
  void setBackgroundColor(const Color& color);

  double cornerRadius() const { return cornerRadius_; }
  double borderWidth() const { return borderWidth_; }

 private:
  ViewPeer& peer_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
};

// A rectangle of the window that shows something and may hold subviews. Views are shared
// (std::shared_ptr): a view holds its subviews; it can also be a drag destination.
class View : public Object, public DraggingDestination {
 public:
  // A plain view with `frame` (in its superview's coordinates).
  View(Toolkit& toolkit, Rect frame);
  ~View() override;

  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Gives the view a layer (see layer()).
  void setWantsLayer(bool wantsLayer);
  // The view's layer; null unless the view wants one.
  Layer* layer() { return layer_.get(); }

  // When false, only constraints place the view; when true (the default) its frame stays as set.
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }

  // Adds `view` above the existing subviews.
  void addSubview(std::shared_ptr<View> view);
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }

  Rect frame() const { return frame_; }
  void setFrame(const Rect& frame);

  // The natural size of the view's content; noIntrinsicMetric along axes where it has none.
  Size intrinsicContentSize() const { return peer_->intrinsicContentSize(); }
  // Tells the superview that the natural size changed, so it places its subviews again.
  void invalidateIntrinsicContentSize();
  // Places the subviews that constraints place, then their subviews.
  void layoutSubtreeIfNeeded();

  // Offers drags that carry one of `types` to this view's dragging operations.
  void registerForDraggedTypes(const std::vector<PasteboardType>& types);

  LayoutXAxisAnchor leadingAnchor() { return {*this, LayoutAttribute::leading}; }
  LayoutXAxisAnchor trailingAnchor() { return {*this, LayoutAttribute::trailing}; }
  LayoutXAxisAnchor centerXAnchor() { return {*this, LayoutAttribute::centerX}; }
  LayoutYAxisAnchor topAnchor() { return {*this, LayoutAttribute::top}; }
  LayoutYAxisAnchor bottomAnchor() { return {*this, LayoutAttribute::bottom}; }
  LayoutYAxisAnchor centerYAnchor() { return {*this, LayoutAttribute::centerY}; }
  LayoutDimension widthAnchor() { return {*this, LayoutAttribute::width}; }
  LayoutDimension heightAnchor() { return {*this, LayoutAttribute::height}; }

  // Dragging destination defaults: nothing is offered and nothing accepted.
  DragOperation draggingEntered(const DraggingInfo& sender) override;
  void draggingExited(const DraggingInfo* sender) override;
  bool performDragOperation(const DraggingInfo& sender) override;

  ViewPeer& peer() { return *peer_; }

 protected:
  View(std::unique_ptr<ViewPeer> peer, Rect frame);

 private:
  friend class LayoutConstraint;

  void addConstraint(const LayoutConstraint& constraint) { constraints_.push_back(constraint); }

  std::unique_ptr<ViewPeer> peer_;
  std::unique_ptr<Layer> layer_;
  Rect frame_;
  bool translatesAutoresizingMask_ = true;
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  // Constraints between this view and its subviews, or among its subviews.
  std::vector<LayoutConstraint> constraints_;
};

}  // namespace pairwell::toolkit
