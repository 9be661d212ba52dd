#include "platform/desktop/default_folder_application.h"

#include <gio/gio.h>

#include <memory>

namespace pairwell::desktop {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

bool isThisProgram(GAppInfo* application, const ThisProgram& program) {
  const char* id = g_app_info_get_id(application);
  if (id != nullptr && program.desktopId == id) {
    return true;
  }
  // Another entry that starts this program (an older one, or one the user made) is it too.
  const char* executable = g_app_info_get_executable(application);
  if (executable == nullptr) {
    return false;
  }
  std::unique_ptr<char, Free> name(g_path_get_basename(executable));
  return program.executableName == name.get();
}

}  // namespace

FolderOpened openWithDefaultFolderApplication(const FileLocation& folder,
                                              const ThisProgram& program) {
  std::unique_ptr<GAppInfo, ObjectUnref> application(
      g_app_info_get_default_for_type("inode/directory", FALSE));
  if (!application || isThisProgram(application.get(), program)) {
    return FolderOpened::no;
  }
  // The URI from the path's bytes, so a name that is not UTF-8 keeps them.
  std::unique_ptr<char, Free> uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  if (!uri) {
    return FolderOpened::no;
  }
  GList uris{uri.get(), nullptr, nullptr};
  GError* failure = nullptr;
  bool started = g_app_info_launch_uris(application.get(), &uris, nullptr, &failure);
  std::unique_ptr<GError, ErrorFree> error(failure);
  return started ? FolderOpened::yes : FolderOpened::no;
}

}  // namespace pairwell::desktop
