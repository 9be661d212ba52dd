#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QScreen;
class QWidget;

// Where the windows open: inside their screen's free area at any scale, and where the user last
// left them on that screen (kept with QSettings, the program's own settings).
namespace pairwell {

// Room a window manager's frame takes around a window that has none yet, in logical pixels: the
// window is fitted so that its frame fits too.
inline constexpr QSize kFrameAllowance{16, 40};

// A window of `preferred` size (without its frame) fitted into a screen's free `area`: no larger
// than the area less kFrameAllowance, and no smaller than `minimum`; centred on the area.
QRect fittedWindow(const QRect& area, QSize preferred, QSize minimum);

// Under which key `window`'s place is kept for `screen`: the screen's name and size, so each
// screen (and each resolution or scale of it) has a place of its own.
QString placementKey(const QString& window, const QScreen& screen);

// Places `window` (a top level not shown yet) where rememberPlacement last
// kept it on its screen, when that place still shows on one of the screens (fitted into the
// screen's free area when larger than it); else at `preferred` size, fitted into its screen's
// free area (see fittedWindow). Whether a remembered place was taken.
enum class Remembered { no, yes };
Remembered placeWindow(QWidget& window, const QString& name, QSize preferred);

// Keeps where `window` is (its size, place and whether it is maximised) for its screen; nothing
// for a window not shown.
void rememberPlacement(const QWidget& window, const QString& name);

}  // namespace pairwell
