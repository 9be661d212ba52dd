#pragma once

namespace pairwell::toolkit {

// Lengths are in points; y grows downwards, so a rectangle's origin is its top left corner.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point origin;
  Size size;
  bool operator==(const Rect&) const = default;
};

// A view that has no natural length along an axis reports this for it.
inline constexpr double noIntrinsicMetric = -1;

}  // namespace pairwell::toolkit
