#pragma once

#include <string>
#include <vector>

#include "platform/toolkit/layout_solver.h"

namespace pairwell::toolkit {

class View;

// firstItem.firstAttribute == secondItem.secondAttribute + constant (a required equality), or
// firstItem.firstAttribute == constant when there is no second item.
class LayoutConstraint {
 public:
  LayoutConstraint(View& firstItem, LayoutAttribute firstAttribute, View* secondItem,
                   LayoutAttribute secondAttribute, double constant)
      : firstItem_(&firstItem),
        firstAttribute_(firstAttribute),
        secondItem_(secondItem),
        secondAttribute_(secondAttribute),
        constant_(constant) {}

  // Activates all `constraints` together: each joins the nearest view that holds both of its
  // items, and those views lay out their subviews again.
  static void activateConstraints(const std::vector<LayoutConstraint>& constraints);

  View& firstItem() const { return *firstItem_; }
  LayoutAttribute firstAttribute() const { return firstAttribute_; }
  View* secondItem() const { return secondItem_; }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  double constant() const { return constant_; }

  // "label#3.top == view#1.top + 34".
  std::string description() const;

 private:
  View* firstItem_;
  LayoutAttribute firstAttribute_;
  View* secondItem_;
  LayoutAttribute secondAttribute_;
  double constant_;
};

// An attribute of a view to build constraints from. Anchors of different kinds (horizontal,
// vertical, dimension) cannot be mixed.
template <class Kind>
class LayoutAnchor {
 public:
  LayoutAnchor(View& view, LayoutAttribute attribute) : view_(&view), attribute_(attribute) {}

  LayoutConstraint constraintEqualToAnchor(const LayoutAnchor& anchor) const {
    return constraintEqualToAnchor(anchor, 0);
  }
  LayoutConstraint constraintEqualToAnchor(const LayoutAnchor& anchor, double constant) const {
    return LayoutConstraint(*view_, attribute_, anchor.view_, anchor.attribute_, constant);
  }

 protected:
  View* view_;
  LayoutAttribute attribute_;
};

struct XAxisAnchorKind {};
struct YAxisAnchorKind {};
struct DimensionKind {};

using LayoutXAxisAnchor = LayoutAnchor<XAxisAnchorKind>;
using LayoutYAxisAnchor = LayoutAnchor<YAxisAnchorKind>;

class LayoutDimension : public LayoutAnchor<DimensionKind> {
 public:
  using LayoutAnchor::LayoutAnchor;

  LayoutConstraint constraintEqualToConstant(double constant) const {
    return LayoutConstraint(*view_, attribute_, nullptr, attribute_, constant);
  }
};

const char* layoutAttributeName(LayoutAttribute attribute);

}  // namespace pairwell::toolkit
