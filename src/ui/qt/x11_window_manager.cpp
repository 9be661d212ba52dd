/*
 * Adds X11 window-manager behaviour beyond Qt's through the raw xcb connection behind Qt's X11
 * native interface. publishFixedSizeToWindowManager replaces the window's _MOTIF_WM_HINTS with a
 * record allowing move, close and optionally minimise. closeEvenWhileDialogsAreOpen installs an
 * application-wide native filter for one window's delete request. Both look up atoms by name first
 * and return without effect when there is no connection or an atom comes back as none.
 */
#include "ui/qt/x11_window_manager.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// Null when no application exists yet or it is not running on X11; both public functions check
// this before any xcb call.
xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Interns `name` with only_if_exists at 0, so the server creates the atom if needed; the
// unique_ptr frees the reply, and a failed request yields XCB_ATOM_NONE, which callers take as a
// reason to do nothing.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Qt drops a close request for a window that a modal dialog blocks; this one closes the window
// itself, which closes the dialog with it. It goes with the window, and leaves the application's
// filters as it goes.
class CloseRequestFilter : public QObject, public QAbstractNativeEventFilter {
 public:
  CloseRequestFilter(QWidget& window, xcb_atom_t protocols, xcb_atom_t deleteWindow)
      : QObject(&window), window_(&window), protocols_(protocols), deleteWindow_(deleteWindow) {}

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || !window_) {
      return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit of response_type marks events delivered through SendEvent, which is how window
    // managers send WM_DELETE_WINDOW, so it is masked off before comparing.
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) {
      return false;
    }
    auto* request = reinterpret_cast<xcb_client_message_event_t*>(event);
    bool closeRequest = request->type == protocols_ && request->format == 32 &&
                        request->data.data32[0] == deleteWindow_ &&
                        request->window == static_cast<xcb_window_t>(window_->winId());
    // With no modal window open, Qt handles the close itself, so the event is left to it;
    // returning false also covers a widget that has no window handle.
    if (!closeRequest || !window_->windowHandle() || QGuiApplication::modalWindow() == nullptr) {
      return false;
    }
    // Queued, so close runs from the event loop after the filter has returned, not inside native
    // event dispatch; returning true keeps Qt from handling the request further.
    QMetaObject::invokeMethod(window_, &QWidget::close, Qt::QueuedConnection);
    return true;
  }

 private:
  QPointer<QWidget> window_;
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
};

}  // namespace

void publishFixedSizeToWindowManager(QWidget& window, Minimisable minimisable) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) {
    return;
  }
  xcb_atom_t hints = atom(connection, "_MOTIF_WM_HINTS");
  if (hints == XCB_ATOM_NONE) {
    return;
  }
  const bool minimise = minimisable == Minimisable::yes;
  const std::array<std::uint32_t, 5> values{
      hintsFunctions | hintsDecorations,
      functionMove | functionClose | (minimise ? functionMinimize : 0u),
      decorationBorder | decorationTitle | decorationMenu | (minimise ? decorationMinimize : 0u), 0,
      0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      hints, hints, 32, values.size(), values.data());
  xcb_flush(connection);
}

void closeEvenWhileDialogsAreOpen(QWidget& window) {
  xcb_connection_t* connection = x11Connection();
  if (connection == nullptr) {
    return;
  }
  xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
  xcb_atom_t deleteWindow = atom(connection, "WM_DELETE_WINDOW");
  if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE) {
    return;
  }
  QCoreApplication::instance()->installNativeEventFilter(
      new CloseRequestFilter(window, protocols, deleteWindow));
}

}  // namespace pairwell
