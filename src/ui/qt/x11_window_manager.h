#pragma once

class QWidget;

// What the window tells an X11 window manager, and hears from it, beyond what Qt does. Both do
// nothing off X11.
namespace pairwell {

enum class Minimisable { no, yes };

// Tells the window manager that `window` (top level, its native window made) can be moved,
// closed and, when `minimisable`, minimised, but not resized or maximised. Qt always offers
// resizing in the window's Motif hints, whatever its flags, so a fixed-size window would still get
// a resize border. Best before the window is shown: some window managers read it only then.
void publishFixedSizeToWindowManager(QWidget& window, Minimisable minimisable = Minimisable::yes);

// Lets the window manager's close request reach `window` even while one of its dialogs is modal,
// so closing the window closes it with its dialogs instead of being ignored.
void closeEvenWhileDialogsAreOpen(QWidget& window);

}  // namespace pairwell
