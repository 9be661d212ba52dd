#pragma once

#include <QColor>
#include <QPalette>

// The window's named colours under a palette, light or dark.
namespace pairwell::colors {

// Text of lesser weight: the subtitle, the drop zone's second line, the resting status line.
QColor secondaryLabel(const QPalette& palette);
// The drop zone's resting border.
QColor separator(const QPalette& palette);
// The background of controls such as the drop zone.
QColor controlBackground(const QPalette& palette);
// The accent the drop zone lights up in while files are dragged over it.
QColor accent(const QPalette& palette);
// The status line after a success and after a failure.
QColor success(const QPalette& palette);
QColor failure(const QPalette& palette);

}  // namespace pairwell::colors
