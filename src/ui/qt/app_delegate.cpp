/*
 * Sets up the application's windows. At launch it builds the import window and its controller and
 * routes the window's requests to them. It creates the library window only when first asked for,
 * and only when library services were given. The program quits once whichever of the two windows
 * closes leaves the other absent or hidden.
 */
#include "ui/qt/app_delegate.h"

#include <QCoreApplication>

#include "ui/qt/drop_zone_view.h"

namespace pairwell {

AppDelegate::AppDelegate(const MainViewServices& services,
                         std::optional<LibraryWindowServices> library, OwnTitleBar ownTitleBar)
    : services_(services), libraryServices_(std::move(library)), ownTitleBar_(ownTitleBar) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching(FirstWindow first) {
  window_ = std::make_unique<ImportWindow>(ownTitleBar_);
  controller_ = std::make_shared<MainViewController>(*window_, services_);
  window_->dropZone()->setDelegate(controller_);
  // The connection holds only a weak pointer, so it never keeps the controller alive on its own.
  std::weak_ptr<MainViewController> controller = controller_;
  QObject::connect(window_.get(), &ImportWindow::chooseFilesRequested, window_.get(), [controller] {
    if (std::shared_ptr<MainViewController> alive = controller.lock()) {
      alive->chooseFiles();
    }
  });
  QObject::connect(window_.get(), &ImportWindow::livePhotosRequested, window_.get(),
                   [this](const std::vector<std::string>& photos) { showLibrary(photos); });
  // The program ends with its last window.
  QObject::connect(window_.get(), &ImportWindow::closed, QCoreApplication::instance(), [this] {
    if (!library_ || !library_->isVisible()) {
      QCoreApplication::quit();
    }
  });
  // Without library services the import window opens even when the library was asked for first.
  if (first == FirstWindow::library && libraryServices_) {
    showLibrary({});
  } else {
    showImportWindow();
  }
}

void AppDelegate::showImportWindow() {
  if (!window_) {
    return;
  }
  // A second call only raises the window, so it is not centred again after the user moved it.
  if (windowShown_) {
    window_->bringToFront();
    return;
  }
  windowShown_ = true;
  window_->showCentred();
}

void AppDelegate::showLibrary(const std::vector<std::string>& photos) {
  if (!libraryServices_ || !window_) {
    return;
  }
  // Created once and kept; closing it quits only when the import window is not visible.
  if (!library_) {
    library_ = std::make_unique<LibraryWindow>(*libraryServices_);
    QObject::connect(library_.get(), &LibraryWindow::closed, QCoreApplication::instance(), [this] {
      if (!window_->isVisible()) {
        QCoreApplication::quit();
      }
    });
  }
  // An empty list leaves the library's current selection untouched.
  if (!photos.empty()) {
    library_->selectPhotos(photos);
  }
  library_->bringToFront();
}

void AppDelegate::openFiles(const std::vector<std::string>& paths) {
  // Before launch there is no controller, and the paths are dropped.
  if (!controller_) {
    return;
  }
  std::vector<FileLocation> locations;
  locations.reserve(paths.size());
  for (const std::string& path : paths) {
    locations.push_back(fileLocationFromPath(path));
  }
  controller_->handle(std::move(locations));
  showImportWindow();
}

void AppDelegate::closeLibrary() {
  // Destroying the window ends it without emitting its closed connection's quit check here.
  library_.reset();
}

void AppDelegate::stopRuns() {
  if (controller_) {
    controller_->stopRuns();
  }
}

}  // namespace pairwell
