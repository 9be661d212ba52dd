#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/main_view_controller.h"
#include "ui/qt/import_window.h"
#include "ui/qt/library_window.h"

namespace pairwell {

// Which window a start of the program shows first.
enum class FirstWindow { import, library };

// Starts the windows once the application is running: the import window, and the library window
// ("照片") when asked for; quits the application when the last of them is closed; and hands
// whatever the user opens with the program to the import window's flow.
class AppDelegate {
 public:
  // `services` go to the controller made at launch, `library` to the library window, `ownTitleBar`
  // to the import window; they must outlive the delegate. Without `library` no library window is
  // shown.
  explicit AppDelegate(const MainViewServices& services,
                       std::optional<LibraryWindowServices> library = std::nullopt,
                       OwnTitleBar ownTitleBar = OwnTitleBar::no);
  ~AppDelegate();

  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Makes the import window and its controller, and shows `first` centred, in front.
  void applicationDidFinishLaunching(FirstWindow first = FirstWindow::import);
  // An open-files request: one run with all `paths` (bytes; relative ones are taken from the
  // working folder), also when there are none, and the import window comes to the front. Before
  // launch the paths are dropped.
  void openFiles(const std::vector<std::string>& paths);
  // Shows the import window in front.
  void showImportWindow();
  // Shows the library window in front (made on first use), with the Live Photos whose stills are
  // `photos` selected when there are any.
  void showLibrary(const std::vector<std::string>& photos);
  // Ends the runs for quitting (MainViewController::stopRuns).
  void stopRuns();
  // Destroys the library window, for quitting: its thumbnails stop being made.
  void closeLibrary();

  ImportWindow* window() const { return window_.get(); }
  LibraryWindow* libraryWindow() const { return library_.get(); }
  const std::shared_ptr<MainViewController>& controller() const { return controller_; }

 private:
  MainViewServices services_;
  std::optional<LibraryWindowServices> libraryServices_;
  OwnTitleBar ownTitleBar_;
  std::unique_ptr<ImportWindow> window_;
  bool windowShown_ = false;
  std::unique_ptr<LibraryWindow> library_;
  // Declared after the window, so it goes first: it shows its runs through the window.
  std::shared_ptr<MainViewController> controller_;
};

}  // namespace pairwell
