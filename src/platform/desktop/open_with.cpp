#include "platform/desktop/open_with.h"

#include <gio/gio.h>

#include <cstdio>
#include <memory>

#include "platform/desktop/gio_applications.h"

namespace pairwell::desktop {
namespace {

using gio::ErrorFree;
using gio::Free;
using gio::ObjectUnref;

// A list of GAppInfo or GFile, with its own reference to each.
struct ObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

// The content type of `file` from its name, and from its first bytes where it can be read.
std::string contentTypeOf(const FileLocation& file) {
  guchar start[4096];
  gsize size = 0;
  if (FILE* stream = std::fopen(file.c_str(), "rb")) {
    size = std::fread(start, 1, sizeof start, stream);
    std::fclose(stream);
  }
  std::unique_ptr<char, Free> type(
      g_content_type_guess(file.c_str(), size > 0 ? start : nullptr, size, nullptr));
  return type ? type.get() : std::string();
}

// Every application for `file`'s type, the default first (GIO lists the others in the order of
// their entries, the default among them).
ObjectList allFor(const FileLocation& file) {
  std::string type = contentTypeOf(file);
  if (type.empty() || g_content_type_is_unknown(type.c_str())) {
    return nullptr;
  }
  ObjectList all(g_app_info_get_all_for_type(type.c_str()));
  if (GAppInfo* standard = g_app_info_get_default_for_type(type.c_str(), FALSE)) {
    all.reset(g_list_prepend(all.release(), standard));
  }
  return all;
}

}  // namespace

std::vector<Application> applicationsFor(const FileLocation& file, const ThisProgram& program) {
  std::vector<Application> applications;
  ObjectList all = allFor(file);
  for (GList* item = all.get(); item != nullptr; item = item->next) {
    auto* application = static_cast<GAppInfo*>(item->data);
    const char* id = g_app_info_get_id(application);
    if (id == nullptr || gio::isThisProgram(application, program) ||
        !g_app_info_should_show(application)) {
      continue;
    }
    Application offered{id, g_app_info_get_name(application)};
    bool listed = false;
    for (const Application& before : applications) {
      listed = listed || before.id == offered.id;
    }
    if (!listed) {
      applications.push_back(std::move(offered));
    }
  }
  return applications;
}

Started openWith(const std::string& id, const std::vector<FileLocation>& files) {
  if (files.empty()) {
    return Started::no;
  }
  ObjectList all = allFor(files.front());
  GAppInfo* chosen = nullptr;
  for (GList* item = all.get(); item != nullptr && chosen == nullptr; item = item->next) {
    auto* application = static_cast<GAppInfo*>(item->data);
    const char* itsId = g_app_info_get_id(application);
    if (itsId != nullptr && id == itsId) {
      chosen = application;
    }
  }
  if (chosen == nullptr) {
    return Started::no;
  }
  // The files from their paths' bytes, so names that are not UTF-8 keep them.
  ObjectList gfiles;
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    gfiles.reset(g_list_prepend(gfiles.release(), g_file_new_for_path(file->c_str())));
  }
  GError* failure = nullptr;
  bool started = g_app_info_launch(chosen, gfiles.get(), nullptr, &failure);
  // Why it did not start is not the user's to read in English: the caller says it in Chinese.
  std::unique_ptr<GError, ErrorFree> error(failure);
  return started ? Started::yes : Started::no;
}

}  // namespace pairwell::desktop
