/*
 * Sets a top-level window's _MOTIF_WM_HINTS property over Qt's X11 connection so that window
 * managers offer moving, minimising and closing but no resizing. It takes the connection from Qt's
 * X11 native interface, interns the atom, writes the five-word hints record and flushes it;
 * without an X11 connection it returns before any xcb call.
 */
#include "ui/qt/x11_window_hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pairwell {
namespace {

// The Motif window manager hints, as window managers read them from _MOTIF_WM_HINTS.
constexpr std::uint32_t hintsFunctions = 1u << 0;
constexpr std::uint32_t hintsDecorations = 1u << 1;
constexpr std::uint32_t functionMove = 1u << 2;
constexpr std::uint32_t functionMinimize = 1u << 3;
constexpr std::uint32_t functionClose = 1u << 5;
constexpr std::uint32_t decorationBorder = 1u << 1;
constexpr std::uint32_t decorationTitle = 1u << 3;
constexpr std::uint32_t decorationMenu = 1u << 4;
constexpr std::uint32_t decorationMinimize = 1u << 5;

}  // namespace

void publishFixedSizeToWindowManager(QWidget& window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) {
    return;
  }
  xcb_connection_t* connection = x11->connection();
  const char name[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  if (atom == nullptr) {
    return;
  }
  // The five words follow the Motif record: which of the next fields count (functions and
  // decorations here), the allowed functions, the decorations, then input mode and status, both
  // left at zero.
  const std::array<std::uint32_t, 5> hints{
      hintsFunctions | hintsDecorations, functionMove | functionMinimize | functionClose,
      decorationBorder | decorationTitle | decorationMenu | decorationMinimize, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      atom->atom, atom->atom, 32, hints.size(), hints.data());
  xcb_flush(connection);
  std::free(atom);
}

}  // namespace pairwell
