#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/file_manager.h"
#include "ui/main_view_controller.h"
#include "ui/qt/main_window.h"

namespace pairwell {

// Starts the window once the application is running, quits the application when the window is
// closed, and hands whatever the user opens with the program to the window's import flow.
class AppDelegate {
 public:
  // `services` go to the controller made at launch, `fileManager` and `ownTitleBar` to the window;
  // the first two must outlive the delegate.
  AppDelegate(const MainViewServices& services, desktop::FileManager& fileManager,
              OwnTitleBar ownTitleBar = OwnTitleBar::no);
  ~AppDelegate();

  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Makes the main window and its controller, and shows the window centred, in front.
  void applicationDidFinishLaunching();
  // An open-files request: one run with all `paths` (bytes; relative ones are taken from the
  // working folder), also when there are none, and the window comes to the front. Before launch
  // the paths are dropped.
  void openFiles(const std::vector<std::string>& paths);
  // Ends the runs for quitting (MainViewController::stopRuns).
  void stopRuns();

  MainWindow* window() const { return window_.get(); }
  const std::shared_ptr<MainViewController>& controller() const { return controller_; }

 private:
  MainViewServices services_;
  desktop::FileManager& fileManager_;
  OwnTitleBar ownTitleBar_;
  std::unique_ptr<MainWindow> window_;
  // Declared after the window, so it goes first: it shows its runs through the window.
  std::shared_ptr<MainViewController> controller_;
};

}  // namespace pairwell
