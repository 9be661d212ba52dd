#include <dlfcn.h>

#include <cstdlib>
#include <iostream>

#include "entry/output_lines.h"
#include "entry/program_modules.h"
#include "entry/windowed_app.h"

namespace pairwell {

namespace {

bool hasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return true;
    }
  }
  return false;
}

}  // namespace

int runWindowedApp(WindowArguments arguments) {
  // The window is never unloaded: Qt's libraries keep threads and handlers of their own until the
  // process ends.
  void* window = openProgramModule(windowModuleFile);
  auto* run = window != nullptr
                  ? reinterpret_cast<WindowEntryPoint*>(dlsym(window, windowEntryPoint))
                  : nullptr;
  if (run == nullptr) {
    // A build without the window, or one whose window cannot load; said as the commands say what
    // went wrong, with what can be done instead.
    writeErrorLine(std::cerr,
                   "这个 Pairwell 没有窗口。可以用 pairwell --import 导入，或用 pairwell --scan "
                   "查看配对。");
    return 1;
  }
  // Qt would abort without a display; say what to do instead, as the commands say it.
  if (!hasDisplay()) {
    writeErrorLine(std::cerr, arguments.showLibrary
                                  ? "需要图形界面才能打开“照片”。"
                                  : "需要图形界面才能打开 Pairwell 窗口。没有图形界面时，可以用 "
                                    "pairwell --import 导入，或用 pairwell --scan 查看配对。");
    return 1;
  }
  return run(&arguments);
}

}  // namespace pairwell
