/*
 * Asks this session's Wayland compositor, over a connection of its own, whether it announces the
 * zxdg_decoration_manager_v1 global. The registry listener sets the caller's bool when that
 * interface is announced, and one round trip gathers the announcements. The deleters release the
 * registry before the display on every return.
 */
#include "platform/desktop/wayland_decorations.h"

#include <wayland-client.h>

#include <cstring>
#include <memory>

namespace pairwell::desktop {
namespace {

struct DisplayDisconnect {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryDestroy {
  void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

void announced(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
    *static_cast<bool*>(data) = true;
  }
}

// Nothing to undo: the connection only lasts for one round trip.
void withdrawn(void*, wl_registry*, std::uint32_t) {}

}  // namespace

bool compositorDecoratesWindows() {
  std::unique_ptr<wl_display, DisplayDisconnect> display(wl_display_connect(nullptr));
  if (!display) {
    return false;
  }
  std::unique_ptr<wl_registry, RegistryDestroy> registry(wl_display_get_registry(display.get()));
  if (!registry) {
    return false;
  }
  bool decorates = false;
  // Static, so the listener outlives the registry it is attached to.
  static const wl_registry_listener listener{announced, withdrawn};
  wl_registry_add_listener(registry.get(), &listener, &decorates);
  // One round trip: the compositor has announced every global it has by the time it answers.
  if (wl_display_roundtrip(display.get()) < 0) {
    return false;
  }
  return decorates;
}

}  // namespace pairwell::desktop
