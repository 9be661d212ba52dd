/*
 * Builds the one main window around a main view controller once launching ends, ends the
 * application when that window closes, and turns file names opened with the application into file
 * locations for the controller.
 */
#include "ui/app_delegate.h"

namespace pairwell {

void AppDelegate::applicationDidFinishLaunching() {
  // The controller is made first because the window takes its view as content; it is kept so later
  // open requests can reach it.
  controller_ = std::make_shared<MainViewController>(services_);
  // The content area takes the size of the controller's view.
  window_ = toolkit::Window::windowWithContentViewController(services_.toolkit, controller_);
  window_->setTitle("Pairwell");
  window_->setStyleMask(toolkit::WindowStyleMask::titled | toolkit::WindowStyleMask::closable |
                        toolkit::WindowStyleMask::miniaturizable);
  window_->center();
  window_->makeKeyAndOrderFront();
  // To the front even when another application is active.
  application_.activateIgnoringOtherApps(true);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed(toolkit::Application&) {
  return true;
}

void AppDelegate::application(toolkit::Application& sender,
                              const std::vector<std::string>& filenames) {
  // Names that arrive before launching finished find no controller and are dropped, yet the
  // success reply below is sent in both cases.
  if (controller_) {
    std::vector<FileLocation> urls;
    for (const std::string& path : filenames) {
      urls.push_back(fileLocationFromPath(path));
    }
    controller_->handle(std::move(urls));
  }
  sender.replyToOpenOrPrint(toolkit::ApplicationDelegateReply::success);
}

}  // namespace pairwell
