/*
 * Derives the window's named colours from a palette. Two of them fade WindowText by scaling its
 * alpha, two pass palette roles through, and the status colours pick one of two fixed colours by
 * how light the window is.
 */
#include "ui/qt/system_colors.h"

namespace pairwell::colors {
namespace {

QColor withAlpha(QColor color, double alpha) {
  // Multiplies rather than sets, so an already translucent colour stays proportionally faint:
  // alpha 0.5 at 0.6 gives 0.3.
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

bool isDark(const QPalette& palette) {
  // Lightness runs from 0 to 255, so 128 splits the range in half.
  return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace

QColor secondaryLabel(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::WindowText), 0.6);
}

QColor separator(const QPalette& palette) {
  return withAlpha(palette.color(QPalette::WindowText), 0.15);
}

QColor controlBackground(const QPalette& palette) {
  return palette.color(QPalette::Base);
}

QColor accent(const QPalette& palette) {
  return palette.color(QPalette::Highlight);
}

// Deep enough to read on a light window, bright enough on a dark one.
QColor success(const QPalette& palette) {
  return isDark(palette) ? QColor(48, 219, 91) : QColor(36, 138, 61);
}

QColor failure(const QPalette& palette) {
  return isDark(palette) ? QColor(255, 105, 97) : QColor(215, 0, 21);
}

}  // namespace pairwell::colors
