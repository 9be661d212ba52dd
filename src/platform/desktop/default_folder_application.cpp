/*
 * Asks GIO for the desktop's default application for folders and starts it on one folder's URI,
 * refusing when that application is this program. The result says only whether the launch itself
 * succeeded; GIO's error is freed unread.
 */
#include "platform/desktop/default_folder_application.h"

#include <gio/gio.h>

#include <memory>

#include "platform/desktop/gio_applications.h"

namespace pairwell::desktop {

using gio::ErrorFree;
using gio::Free;
using gio::ObjectUnref;

FolderOpened openWithDefaultFolderApplication(const FileLocation& folder,
                                              const ThisProgram& program) {
  std::unique_ptr<GAppInfo, ObjectUnref> application(
      g_app_info_get_default_for_type("inode/directory", FALSE));
  if (!application || gio::isThisProgram(application.get(), program)) {
    return FolderOpened::no;
  }
  // The URI from the path's bytes, so a name that is not UTF-8 keeps them.
  std::unique_ptr<char, Free> uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  if (!uri) {
    return FolderOpened::no;
  }
  // A single-element GList built on the stack, whose string stays owned by `uri` and is freed when
  // this returns.
  GList uris{uri.get(), nullptr, nullptr};
  GError* failure = nullptr;
  bool started = g_app_info_launch_uris(application.get(), &uris, nullptr, &failure);
  std::unique_ptr<GError, ErrorFree> error(failure);
  return started ? FolderOpened::yes : FolderOpened::no;
}

}  // namespace pairwell::desktop
