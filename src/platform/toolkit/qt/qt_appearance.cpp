/*
 * Maps toolkit colours and fonts to Qt values from the application's current palette and font.
 * Label-style colours come from the palette's window text colour with scaled alpha. Red and green
 * pick one of two fixed values depending on whether the window background is dark.
 */
#include "platform/toolkit/qt/qt_appearance.h"

#include <cmath>

#include <QApplication>
#include <QPalette>

namespace pairwell::toolkit::qt {
namespace {

QColor withAlpha(QColor color, double alpha) {
  // Multiplies the existing alpha: 0.6 on an opaque colour gives 0.6, and on a half-transparent
  // one 0.3.
  color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
  return color;
}

bool isDark(const QPalette& palette) {
  // Lightness runs from 0 to 255, so anything below the midpoint 128 counts as dark.
  return palette.color(QPalette::Window).lightness() < 128;
}

}  // namespace

QColor resolvedColor(const Color& color) {
  // The palette is read on every call, so a colour resolved earlier keeps the values of that
  // moment.
  const QPalette palette = QApplication::palette();
  const QColor text = palette.color(QPalette::WindowText);
  QColor value;
  switch (color.systemColor()) {
    case SystemColor::labelColor:
      value = text;
      break;
    case SystemColor::secondaryLabelColor:
      value = withAlpha(text, 0.6);
      break;
    case SystemColor::separatorColor:
      value = withAlpha(text, 0.15);
      break;
    case SystemColor::controlBackgroundColor:
      value = palette.color(QPalette::Base);
      break;
    case SystemColor::controlAccentColor:
      value = palette.color(QPalette::Highlight);
      break;
    // Deep enough to read on a light window, bright enough on a dark one.
    case SystemColor::systemRedColor:
      value = isDark(palette) ? QColor(255, 105, 97) : QColor(215, 0, 21);
      break;
    case SystemColor::systemGreenColor:
      value = isDark(palette) ? QColor(48, 219, 91) : QColor(36, 138, 61);
      break;
  }
  // The colour's own alpha multiplies the palette-derived one; secondaryLabelColor at alpha 0.5
  // ends at 0.3.
  return withAlpha(value, color.alphaComponent());
}

QFont resolvedFont(const Font& font) {
  QFont value = QApplication::font();
  // Points are used directly as pixels and rounded, so 13.5 becomes 14.
  value.setPixelSize(static_cast<int>(std::lround(font.pointSize)));
  switch (font.weight) {
    case FontWeight::regular:
      value.setWeight(QFont::Normal);
      break;
    case FontWeight::semibold:
      value.setWeight(QFont::DemiBold);
      break;
    case FontWeight::bold:
      value.setWeight(QFont::Bold);
      break;
  }
  return value;
}

}  // namespace pairwell::toolkit::qt
