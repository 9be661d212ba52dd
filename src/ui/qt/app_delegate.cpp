#include "ui/qt/app_delegate.h"

#include <QCoreApplication>

#include "ui/qt/drop_zone_view.h"

namespace pairwell {

AppDelegate::AppDelegate(const MainViewServices& services, desktop::FileManager& fileManager,
                         OwnTitleBar ownTitleBar)
    : services_(services), fileManager_(fileManager), ownTitleBar_(ownTitleBar) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
  window_ = std::make_unique<MainWindow>(fileManager_, ownTitleBar_);
  controller_ = std::make_shared<MainViewController>(*window_, services_);
  window_->dropZone()->setDelegate(controller_);
  std::weak_ptr<MainViewController> controller = controller_;
  QObject::connect(window_.get(), &MainWindow::chooseFilesRequested, window_.get(), [controller] {
    if (std::shared_ptr<MainViewController> alive = controller.lock()) {
      alive->chooseFiles();
    }
  });
  QObject::connect(window_.get(), &MainWindow::closed, QCoreApplication::instance(),
                   &QCoreApplication::quit);
  window_->showCentred();
}

void AppDelegate::openFiles(const std::vector<std::string>& paths) {
  if (!controller_) {
    return;
  }
  std::vector<FileLocation> urls;
  urls.reserve(paths.size());
  for (const std::string& path : paths) {
    urls.push_back(fileLocationFromPath(path));
  }
  controller_->handle(std::move(urls));
  window_->bringToFront();
}

void AppDelegate::stopRuns() {
  if (controller_) {
    controller_->stopRuns();
  }
}

}  // namespace pairwell
