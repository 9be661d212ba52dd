#pragma once

#include <string>
#include <vector>

#include "base/file_location.h"
#include "platform/desktop/default_folder_application.h"

namespace pairwell::desktop {

// An application the desktop offers to open a type of file with.
struct Application {
  // Its desktop entry's id: "org.gnome.eog.desktop".
  std::string id;
  // Its name as the entry gives it, in the user's language where the entry has one.
  std::string name;

  bool operator==(const Application&) const = default;
};

// The applications the freedesktop MIME associations offer for `file`'s type (as its name and
// first bytes show it): the default first, then the others that take the type, each once; never
// `program` (by desktop id or by the executable its entry runs). None for a type nothing takes.
std::vector<Application> applicationsFor(const FileLocation& file, const ThisProgram& program);

enum class Started { no, yes };

// Starts the application with desktop id `id`, one of those applicationsFor offered for
// `files`' type, with `files`. No, with nothing started, when no such application takes them
// or it cannot be started. Returns once it has been started, not when it shows the files.
Started openWith(const std::string& id, const std::vector<FileLocation>& files);

}  // namespace pairwell::desktop
