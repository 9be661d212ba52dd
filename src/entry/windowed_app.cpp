#include "entry/windowed_app.h"

#include <QApplication>

#include "platform/photo_library/disk_photo_library.h"
#include "platform/queues/global_queue.h"
#include "platform/toolkit/application.h"
#include "platform/toolkit/qt/qt_main_queue.h"
#include "platform/toolkit/qt/qt_toolkit.h"
#include "ui/app_delegate.h"

namespace pairwell {

int runWindowedApp(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  QApplication::setApplicationName("Pairwell");
  QApplication::setDesktopFileName("pairwell");

  toolkit::qt::QtToolkit toolkit(qtApplication);
  toolkit::qt::QtMainQueue mainQueue;
  // Declared before the queues' users, so it finishes a scan in flight before they go away.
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
