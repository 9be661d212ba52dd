/*
 * Names layout attributes, describes constraints and activates them. activateConstraints describes
 * each constraint, finds its holder with holderOf and adds it there. It then reports all
 * descriptions once through the first item's peer, and finally lays out each distinct holder once.
 */
#include "platform/toolkit/layout_constraint.h"

#include <algorithm>
#include <sstream>

#include "platform/toolkit/view.h"

namespace pairwell::toolkit {
namespace {

// The walk starts at view itself, so a view counts as its own ancestor.
bool isAncestorOrSelf(const View* ancestor, const View* view) {
  for (; view != nullptr; view = view->superview()) {
    if (view == ancestor) {
      return true;
    }
  }
  return false;
}

// The nearest view that holds both items: the one a constraint between them belongs to.
View* holderOf(const LayoutConstraint& constraint) {
  View* first = &constraint.firstItem();
  View* second = constraint.secondItem();
  if (second == nullptr) {
    // A constant-only constraint, such as a fixed width, belongs to the superview, or to the view
    // itself when it has no superview.
    return first->superview() != nullptr ? first->superview() : first;
  }
  for (View* candidate = first->superview(); candidate != nullptr;
       candidate = candidate->superview()) {
    // Example: a label and a button both inside view#1. The first candidate is view#1, which
    // contains the button, so view#1 holds the constraint.
    if (isAncestorOrSelf(candidate, second)) {
      return candidate;
    }
  }
  // The second item may be the first's subview, or the views share no ancestor.
  return isAncestorOrSelf(first, second) ? first : nullptr;
}

}  // namespace

const char* layoutAttributeName(LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::leading:
      return "leading";
    case LayoutAttribute::trailing:
      return "trailing";
    case LayoutAttribute::centerX:
      return "centerX";
    case LayoutAttribute::top:
      return "top";
    case LayoutAttribute::bottom:
      return "bottom";
    case LayoutAttribute::centerY:
      return "centerY";
    case LayoutAttribute::width:
      return "width";
    case LayoutAttribute::height:
      return "height";
  }
  return "unknown";
}

std::string LayoutConstraint::description() const {
  std::ostringstream text;
  text << firstItem_->peer().debugName() << '.' << layoutAttributeName(firstAttribute_) << " == ";
  if (secondItem_ == nullptr) {
    // Without a second item only the constant follows, as in "button#2.width == 80".
    text << constant_;
    return text.str();
  }
  text << secondItem_->peer().debugName() << '.' << layoutAttributeName(secondAttribute_);
  // The sign is written as an operator: -8 gives " - 8", and 0 adds nothing.
  if (constant_ > 0) {
    text << " + " << constant_;
  } else if (constant_ < 0) {
    text << " - " << -constant_;
  }
  return text.str();
}

void LayoutConstraint::activateConstraints(const std::vector<LayoutConstraint>& constraints) {
  std::vector<View*> holders;
  std::vector<std::string> descriptions;
  for (const LayoutConstraint& constraint : constraints) {
    descriptions.push_back(constraint.description());
    View* holder = holderOf(constraint);
    // Constraints between views with no common ancestor are not added, but their descriptions are
    // still reported.
    if (holder == nullptr) {
      continue;
    }
    holder->addConstraint(constraint);
    // Each holder is listed once, so it lays out once however many constraints it gains.
    if (std::find(holders.begin(), holders.end(), holder) == holders.end()) {
      holders.push_back(holder);
    }
  }
  if (!constraints.empty()) {
    // An empty list reports nothing, since no view is available to report through.
    constraints.front().firstItem().peer().activatedConstraints(descriptions);
  }
  for (View* holder : holders) {
    // Layout runs only after every constraint has been added, so each holder solves with the full
    // set.
    holder->layoutSubtreeIfNeeded();
  }
}

}  // namespace pairwell::toolkit
