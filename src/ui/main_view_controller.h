#pragma once

#include <memory>
#include <vector>

#include "library/import_result.h"
#include "library/photos_importer.h"
#include "platform/photo_library/photo_library.h"
#include "platform/queues/task_queue.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/progress_indicator.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/toolkit.h"
#include "platform/toolkit/view_controller.h"
#include "scan/pair_scanner.h"
#include "scan/prepared_import.h"
#include "ui/drop_zone_delegate.h"
#include "ui/drop_zone_view.h"

namespace pairwell {

// What the main view works with. Everything here must outlive the controller and the runs it
// starts.
struct MainViewServices {
  toolkit::Toolkit& toolkit;
  // Runs tasks on the main thread, where every control change happens.
  queues::TaskQueue& mainQueue;
  // Runs the scans in the background, on behalf of the waiting user.
  queues::TaskQueue& scanQueue;
  photos::PhotoLibraryPlatform& photoLibrary;
};

// The content of the main window: heading, subtitle, drop zone, choose button, spinner and status
// line in one centred column; and the import flow that carries each dropped, chosen or opened
// request through scanning, writing into the photo library and clean-up to its outcome.
// Make it with std::make_shared: runs hold it through shared and weak pointers.
class MainViewController : public toolkit::ViewController, public DropZoneDelegate {
 public:
  explicit MainViewController(const MainViewServices& services,
                              PairScanner scanner = PairScanner());

  // Starts a run for `urls` and returns at once; nothing is checked first, not even a run in
  // progress. Main thread.
  void handle(std::vector<FileLocation> urls);

  // Passes a drop on to `handle` unchanged.
  void dropZone(DropZoneView& view, const std::vector<FileLocation>& received) override;

  // The choose button's action: shows the open panel and handles what the user confirms.
  void chooseFiles();

 protected:
  // A plain layer-backed view of 640 x 440 points, the size of the window's content.
  void loadView() override;
  // Configures the controls and lays them out.
  void viewDidLoad() override;

 private:
  std::shared_ptr<MainViewController> self();
  // Second step of a run, on the main thread: writes the pairs of `prepared`.
  void write(PreparedImport prepared);
  // Last step of a run: shows its outcome.
  void finish(const ImportResult& result);

  queues::TaskQueue& mainQueue_;
  queues::TaskQueue& scanQueue_;
  const PairScanner scanner_;
  const PhotosImporter importer_;
  std::shared_ptr<DropZoneView> dropZone_;
  std::shared_ptr<toolkit::Button> chooseButton_;
  std::shared_ptr<toolkit::TextField> statusLabel_;
  std::shared_ptr<toolkit::ProgressIndicator> progress_;
};

}  // namespace pairwell
