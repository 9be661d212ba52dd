#pragma once

#include <QColor>
#include <QFont>

#include "platform/toolkit/color.h"
#include "platform/toolkit/font.h"

namespace pairwell::toolkit::qt {

// The value of a system colour under the application's current palette (light or dark).
QColor resolvedColor(const Color& color);

// The application's font at the size in points (one point is one device-independent pixel) and
// the weight.
QFont resolvedFont(const Font& font);

}  // namespace pairwell::toolkit::qt
