#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <type_traits>

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>

#include "base/thread_pool.h"
#include "entry/output_lines.h"
#include "entry/program_modules.h"
#include "entry/stop_signals.h"
#include "library/store/disk_photo_library.h"
#include "library/store/library_location.h"
#include "library/store/trash_folder.h"
#include "platform/desktop/default_folder_application.h"
#include "platform/desktop/desktop_file_manager.h"
#include "platform/desktop/wayland_decorations.h"
#include "platform/queues/qt_main_queue.h"
#include "ui/qt/app_delegate.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/open_files_channel.h"
#include "ui/qt/qt_translation.h"
#include "ui/qt/window_fonts.h"

namespace pairwell {

namespace {

// The paths as another process sees them: relative ones taken against this one's working folder.
std::vector<std::string> absolutePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> absolute;
  absolute.reserve(paths.size());
  for (const std::string& path : paths) {
    absolute.push_back(fileLocationFromPath(path).native());
  }
  return absolute;
}

// Names the program to the desktop and dresses it: its app id, icon, fonts and Qt's own texts in
// Chinese. The windows say when they close; the delegate decides when the last one has.
void presentApplication() {
  QApplication::setApplicationName(QStringLiteral("Pairwell"));
  // Where its settings go (~/.config/Pairwell/Pairwell.conf): the windows' places.
  QApplication::setOrganizationName(QStringLiteral("Pairwell"));
  // The app id on Wayland, which the desktop matches with the installed desktop entry.
  QApplication::setDesktopFileName(QStringLiteral("com.korvald.pairwell"));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(appIcon());
  useFontsWithBoldChinese();
  useChineseQtTexts();
}

// One window per user session: takes `windowLock` for this process, or hands the request over to
// the window that runs already; whether it was handed over.
bool handedOver(const WindowArguments& arguments, const std::vector<std::string>& files,
                const QString& channel, std::optional<QLockFile>& windowLock) {
  if (channel.isEmpty()) {
    return false;
  }
  windowLock.emplace(channel + QStringLiteral(".lock"));
  if (!arguments.showLibrary) {
    return claimWindowOrHandOver(*windowLock, channel, absolutePaths(files)) ==
           StartRole::handedOver;
  }
  if (claimWindowOrHandOver(*windowLock, channel, {}, std::chrono::seconds(5),
                            WindowRequest::showLibrary) != StartRole::handedOver) {
    return false;
  }
  // Files given beside --library are imported by the running window too.
  if (!files.empty()) {
    handOverToRunningWindow(channel, absolutePaths(files), std::chrono::seconds(5));
  }
  return true;
}

// Whether the window draws a title bar of its own: on Wayland, a compositor that frames no
// windows leaves it to Qt, whose frame offers to maximise the fixed-size window.
OwnTitleBar ownTitleBar() {
  return QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) &&
                 !desktop::compositorDecoratesWindows()
             ? OwnTitleBar::yes
             : OwnTitleBar::no;
}

// Hands later starts' requests to `delegate`, while this process holds the window lock.
void serveLaterStarts(OpenFilesServer& server, AppDelegate& delegate, const QString& channel) {
  QObject::connect(&server, &OpenFilesServer::openFilesRequested, QCoreApplication::instance(),
                   [&delegate](const std::vector<std::string>& paths) {
                     // A start without files only asks for the window.
                     if (paths.empty()) {
                       delegate.showImportWindow();
                     } else {
                       delegate.openFiles(paths);
                     }
                   });
  QObject::connect(
      &server, &OpenFilesServer::libraryRequested, QCoreApplication::instance(),
      [&delegate](const std::vector<std::string>& photos) { delegate.showLibrary(photos); });
  server.listen(channel);
}

// A stop signal closes the windows, which quits like the close button does.
void closeOnStopSignals(QSocketNotifier& notifier, const StopSignals& stopSignals,
                        AppDelegate& delegate) {
  QObject::connect(&notifier, &QSocketNotifier::activated, delegate.window(),
                   [&stopSignals, &delegate] {
                     char drained[16];
                     while (::read(stopSignals.notificationFd(), drained, sizeof drained) > 0) {
                     }
                     if (delegate.libraryWindow() != nullptr) {
                       delegate.libraryWindow()->close();
                     }
                     delegate.window()->close();
                     QCoreApplication::quit();
                   });
}

// Runs the windows until the event loop returns, then ends what they started.
int runWindows(const WindowArguments& arguments, const std::vector<std::string>& files,
               const QString& channel, std::optional<QLockFile>& windowLock) {
  // The window's runs stop when it closes, which a stop signal asks for.
  Cancellation stopped;
  StopSignals stopSignals(stopped);
  queues::QtMainQueue mainQueue;
  ThreadPool workers;
  PairScanner scanner(workers);
  std::optional<photos::DiskPhotoLibrary> photoLibrary(std::in_place, workers);
  // The file manager shows Live Photos' files; without one, the folder opens with the desktop's
  // application for folders, which is never this program, although it offers to open folders.
  const desktop::ThisProgram thisProgram{
      QApplication::desktopFileName().toStdString() + ".desktop",
      QFileInfo(QApplication::applicationFilePath()).fileName().toStdString()};
  desktop::DesktopFileManager fileManager(
      QDBusConnection::sessionBus(), [&thisProgram](const FileLocation& folder) {
        return desktop::openWithDefaultFolderApplication(folder, thisProgram);
      });
  AppDelegate delegate(MainViewServices{mainQueue, workers, *photoLibrary, scanner},
                       LibraryWindowServices{mainQueue, workers, photos::userLibraryFolder(),
                                             photos::homeTrashFolder(), fileManager},
                       ownTitleBar());
  delegate.applicationDidFinishLaunching(arguments.showLibrary ? FirstWindow::library
                                                               : FirstWindow::import);
  OpenFilesServer server;
  if (windowLock && windowLock->isLocked()) {
    serveLaterStarts(server, delegate, channel);
  }
  QSocketNotifier stopNotifier(stopSignals.notificationFd(), QSocketNotifier::Read);
  closeOnStopSignals(stopNotifier, stopSignals, delegate);
  if (!files.empty()) {
    delegate.openFiles(files);
  }

  QApplication::exec();

  // The window is gone; end the runs before the process goes. Scans stop and remove what they
  // unpacked, change sets in flight finish or roll back, and every run's unpacked files are
  // removed by its last step, which runs here since the event loop no longer does. Stills being
  // decoded are not waited for: libheif cannot be interrupted, and a bomb takes its time.
  stopSignals.stopCatching();
  server.close();
  delegate.stopRuns();
  workers.beginEnding();
  // The library window's Trash moves hold it; it goes before the workers idle.
  delegate.closeLibrary();
  workers.waitForAllButAbandonable();
  mainQueue.runPending();
  photoLibrary.reset();
  mainQueue.runPending();
  int status = stopSignals.exitStatus(0);
  if (workers.waitForAllButAbandonable()) {
    // Everything that writes is done and closed; only decodes are left, which the pool's end
    // would wait for. The lock goes first, so the next start finds no window.
    if (windowLock) {
      windowLock->unlock();
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

int startWindows(WindowArguments& arguments) {
  // Live Photos' movies play through Qt Multimedia's FFmpeg backend: its GStreamer one fails on
  // X servers without GPU (Xvfb, remote sessions) with "Internal data stream error", and shows
  // the first frame later. A user's own choice stays.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  }
  // Qt sees only the options before "--"; what it leaves keeps the bytes the program was given.
  int qtArgc = static_cast<int>(arguments.qt.size());
  arguments.qt.push_back(nullptr);
  QApplication application(qtArgc, arguments.qt.data());
  const std::vector<std::string> files = openFilesRequest(
      {arguments.qt.data(), static_cast<std::size_t>(qtArgc)}, arguments.afterOptions);
  presentApplication();
  const QString channel = openFilesChannelPath();
  std::optional<QLockFile> windowLock;
  if (handedOver(arguments, files, channel, windowLock)) {
    return 0;
  }
  return runWindows(arguments, files, channel, windowLock);
}

}  // namespace

}  // namespace pairwell

// The windowed program's main, which the program runs when it opens the window part.
extern "C" __attribute__((visibility("default"))) int pairwell_run_windows(
    pairwell::WindowArguments* arguments) {
  return pairwell::startWindows(*arguments);
}
static_assert(std::is_same_v<decltype(pairwell_run_windows), pairwell::WindowEntryPoint>);
