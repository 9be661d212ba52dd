/*
 * Matches an application to this program by desktop id, else by its executable's base name; with
 * no id match and no executable it is not this program.
 */
#include "platform/desktop/gio_applications.h"

namespace pairwell::desktop::gio {

bool isThisProgram(GAppInfo* application, const ThisProgram& program) {
  const char* id = g_app_info_get_id(application);
  if (id != nullptr && program.desktopId == id) {
    return true;
  }
  const char* executable = g_app_info_get_executable(application);
  if (executable == nullptr) {
    return false;
  }
  std::unique_ptr<char, Free> name(g_path_get_basename(executable));
  return program.executableName == name.get();
}

}  // namespace pairwell::desktop::gio
