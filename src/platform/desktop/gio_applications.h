#pragma once

#include <gio/gio.h>

#include <memory>

#include "platform/desktop/default_folder_application.h"

// What the desktop's applications look like through GIO, for the places that ask it for one.
namespace pairwell::desktop::gio {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// Whether `application` is `program`: by its desktop id, or by the executable its entry runs (an
// older entry, or one the user made, starts this program too).
bool isThisProgram(GAppInfo* application, const ThisProgram& program);

}  // namespace pairwell::desktop::gio
