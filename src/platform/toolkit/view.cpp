/*
 * Each view owns its peer and holds its subviews by shared pointer, while each subview keeps a raw
 * pointer back to its superview. Geometry changes reach the peer at once. Resizing a view, or
 * invalidating a subview's intrinsic size, reruns layout: the view solves its constraints for the
 * subviews that constraints place, then recurses into every subview. Layer setters store their
 * values and forward them to the same peer.
 */
#include "platform/toolkit/view.h"

#include <algorithm>

#include "platform/toolkit/layout_solver.h"

namespace pairwell::toolkit {

void Layer::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  peer_.setLayerCornerRadius(radius);
}

void Layer::setBorderWidth(double width) {
  borderWidth_ = width;
  peer_.setLayerBorderWidth(width);
}

// Colours are passed on but not stored, so the layer has no getters for them.
void Layer::setBorderColor(const Color& color) {
  peer_.setLayerBorderColor(color);
}

void Layer::setBackgroundColor(const Color& color) {
  peer_.setLayerBackgroundColor(color);
}

View::View(Toolkit& toolkit, Rect frame) : View(toolkit.makeViewPeer(), frame) {}

View::View(std::unique_ptr<ViewPeer> peer, Rect frame) : peer_(std::move(peer)), frame_(frame) {
  peer_->setFrame(frame_);
}

View::~View() {
  // Subviews that others still hold must not point back at a view that is gone.
  for (const auto& subview : subviews_) {
    subview->superview_ = nullptr;
  }
}

void View::setWantsLayer(bool wantsLayer) {
  peer_->setWantsLayer(wantsLayer);
  // A second call with true keeps the existing layer; false drops it, and layer() becomes null.
  if (wantsLayer && !layer_) {
    layer_ = std::make_unique<Layer>(*peer_);
  } else if (!wantsLayer) {
    layer_.reset();
  }
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
  translatesAutoresizingMask_ = translates;
  peer_->setTranslatesAutoresizingMaskIntoConstraints(translates);
}

void View::addSubview(std::shared_ptr<View> view) {
  // Null and the view itself are ignored, so a view never becomes its own subview.
  if (!view || view.get() == this) {
    return;
  }
  view->superview_ = this;
  peer_->addSubview(*view->peer_);
  subviews_.push_back(std::move(view));
}

void View::setFrame(const Rect& frame) {
  // Only a change of size reruns layout; a move keeps subview frames, which are in this view's
  // coordinates.
  bool resized = frame.size != frame_.size;
  frame_ = frame;
  peer_->setFrame(frame);
  if (resized) {
    layoutSubtreeIfNeeded();
  }
}

void View::invalidateIntrinsicContentSize() {
  if (superview_ != nullptr) {
    superview_->layoutSubtreeIfNeeded();
  }
}

void View::layoutSubtreeIfNeeded() {
  // Subviews are numbered by their place in placed. A constraint naming a view outside that list,
  // including a subview that keeps its own frame, is dropped. Example: subviews A (translating), B
  // and C give placed = [B, C], so B is term 0 and C is term 1, and a constraint on A is skipped.
  if (!constraints_.empty()) {
    std::vector<View*> placed;
    for (const auto& subview : subviews_) {
      if (!subview->translatesAutoresizingMask_) {
        placed.push_back(subview.get());
      }
    }
    auto term = [&](View* view, LayoutAttribute attribute) -> std::optional<LayoutTerm> {
      if (view == this) {
        return LayoutTerm{LayoutTerm::container, attribute};
      }
      auto found = std::find(placed.begin(), placed.end(), view);
      if (found == placed.end()) {
        return std::nullopt;
      }
      return LayoutTerm{static_cast<int>(found - placed.begin()), attribute};
    };
    std::vector<LayoutEquation> equations;
    for (const LayoutConstraint& constraint : constraints_) {
      auto first = term(&constraint.firstItem(), constraint.firstAttribute());
      if (!first) {
        continue;
      }
      LayoutEquation equation{*first, std::nullopt, constraint.constant()};
      if (constraint.secondItem() != nullptr) {
        equation.second = term(constraint.secondItem(), constraint.secondAttribute());
        if (!equation.second) {
          continue;
        }
      }
      equations.push_back(equation);
    }
    std::vector<Size> intrinsicSizes;
    for (View* view : placed) {
      intrinsicSizes.push_back(view->intrinsicContentSize());
    }
    std::vector<Rect> frames = solveLayout(frame_.size, intrinsicSizes, equations);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      // frame_ is set directly instead of through setFrame, so no relayout starts here; the loop
      // below lays out each subview once.
      placed[i]->frame_ = frames[i];
      placed[i]->peer_->setFrame(frames[i]);
    }
  }
  // Runs even without constraints, so nested views with their own constraints are laid out too.
  for (const auto& subview : subviews_) {
    subview->layoutSubtreeIfNeeded();
  }
}

void View::registerForDraggedTypes(const std::vector<PasteboardType>& types) {
  peer_->registerForDraggedTypes(types, *this);
}

DragOperation View::draggingEntered(const DraggingInfo&) {
  return DragOperation::none;
}

void View::draggingExited(const DraggingInfo*) {}

bool View::performDragOperation(const DraggingInfo&) {
  return false;
}

}  // namespace pairwell::toolkit
