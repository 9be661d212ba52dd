#include "entry/windowed_app.h"

#ifdef PAIRWELL_WITH_WINDOW

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/photo_library/disk_photo_library.h"
#include "platform/queues/global_queue.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/qt/qt_main_queue.h"
#include "platform/toolkit/qt/qt_toolkit.h"
#include "ui/app_delegate.h"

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

int runWindowedApp(int argc, char** argv) {
  // Qt would abort without a display; say what to do instead.
  if (!hasDisplay()) {
    std::fputs("Pairwell needs a graphical display for its window; use --scan PATH without one.\n",
               stderr);
    return 1;
  }
  QApplication qtApplication(argc, argv);
  QApplication::setApplicationName("Pairwell");
  QApplication::setDesktopFileName("pairwell");

  toolkit::qt::QtToolkit toolkit(qtApplication);
  toolkit::qt::QtMainQueue mainQueue;
  // Destroyed in reverse order: the delegate and its window first, then the library and the
  // scan workers, each waiting for its work in flight, and the main queue after them, so no
  // task is handed to a queue that is gone.
  queues::GlobalQueue scanQueue;
  photos::DiskPhotoLibrary photoLibrary;

  toolkit::Application application(toolkit);
  AppDelegate delegate(application, MainViewServices{toolkit, mainQueue, scanQueue, photoLibrary});
  application.setDelegate(&delegate);
  application.setActivationPolicy(toolkit::ActivationPolicy::regular);
  application.run();
  return 0;
}

}  // namespace pairwell

#else

#include <cstdio>

namespace pairwell {

int runWindowedApp(int, char**) {
  std::fputs("Pairwell was built without its window; use --scan PATH.\n", stderr);
  return 1;
}

}  // namespace pairwell

#endif
