#pragma once

class QWidget;

namespace pairwell {

// Tells an X11 window manager that `window` (shown, top level) can be moved, minimised and closed
// but not resized or maximised. Qt always offers resizing in the window's Motif hints, whatever its
// flags, so a fixed-size window would still get a resize border. Does nothing off X11.
void publishFixedSizeToWindowManager(QWidget& window);

}  // namespace pairwell
