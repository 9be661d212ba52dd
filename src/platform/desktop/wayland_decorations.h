#pragma once

namespace pairwell::desktop {

// Whether the Wayland compositor of this session (WAYLAND_DISPLAY) draws the frames of its
// clients' windows: it offers the xdg-decoration protocol, as KDE's and sway do. Without it (GNOME,
// weston) Qt draws a frame of its own into the window, with a maximise button whatever the window
// allows. False also when no compositor answers. Asks on a connection of its own.
bool compositorDecoratesWindows();

}  // namespace pairwell::desktop
