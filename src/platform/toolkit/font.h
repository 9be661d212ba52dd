#pragma once

#include <string>

namespace pairwell::toolkit {

enum class FontWeight { regular, semibold, bold };

// The system font at a size in points and a weight; the backend picks the family.
struct Font {
  // The size labels and buttons get when nobody sets a font.
  static constexpr double systemFontSize = 13;

  static Font systemFontOfSize(double size, FontWeight weight = FontWeight::regular) {
    return Font{size, weight};
  }

  double pointSize = systemFontSize;
  FontWeight weight = FontWeight::regular;

  // "system 17 semibold".
  std::string description() const;

  bool operator==(const Font&) const = default;
};

}  // namespace pairwell::toolkit
