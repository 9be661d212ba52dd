#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/application.h"
#include "platform/toolkit/window.h"
#include "ui/main_view_controller.h"

namespace pairwell {

// The application's delegate in windowed mode: makes the one main window once launching has
// finished, quits when it closes, and hands whatever the user opens with the application to the
// window's import flow.
class AppDelegate : public toolkit::ApplicationDelegate {
 public:
  // `application` is the application this delegate serves. `services` go to the main view
  // controller made at launch. Both must outlive the delegate.
  AppDelegate(toolkit::Application& application, const MainViewServices& services)
      : application_(application), services_(services) {}

  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed(toolkit::Application& sender) override;
  // Starts one run with all `filenames` once the window exists (before that they are dropped);
  // always answers success, since the window shows how the import went.
  void application(toolkit::Application& sender,
                   const std::vector<std::string>& filenames) override;

  const std::shared_ptr<toolkit::Window>& window() const { return window_; }
  const std::shared_ptr<MainViewController>& controller() const { return controller_; }

 private:
  toolkit::Application& application_;
  MainViewServices services_;
  std::shared_ptr<toolkit::Window> window_;
  std::shared_ptr<MainViewController> controller_;
};

}  // namespace pairwell
