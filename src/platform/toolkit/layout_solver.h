#pragma once

#include <optional>
#include <vector>

#include "platform/toolkit/geometry.h"

namespace pairwell::toolkit {

enum class LayoutAttribute { leading, trailing, centerX, top, bottom, centerY, width, height };

// One side of an equality: an attribute of a placed item, or of the container itself.
struct LayoutTerm {
  static constexpr int container = -1;
  int item = container;
  LayoutAttribute attribute = LayoutAttribute::leading;
};

// first == second + constant, or first == constant when there is no second term.
struct LayoutEquation {
  LayoutTerm first;
  std::optional<LayoutTerm> second;
  double constant = 0;
};

// Places items inside a container of `containerSize` so that every equation holds. Equations
// settle positions and sizes first; an item whose size is still open then takes its intrinsic
// size along that axis (noIntrinsicMetric where it has none), as a weaker wish that never
// overrides an equation. What stays open after that is 0. An equation that contradicts the ones
// before it is ignored. Returns one frame per item, in the container's coordinates.
std::vector<Rect> solveLayout(Size containerSize, const std::vector<Size>& intrinsicSizes,
                              const std::vector<LayoutEquation>& equations);

}  // namespace pairwell::toolkit
