#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "base/cancellation.h"
#include "base/task_queue.h"
#include "library/import_result.h"
#include "library/import_run.h"
#include "library/photo_library.h"
#include "library/photos_importer.h"
#include "scan/pair_scanner.h"
#include "ui/drop_zone_delegate.h"
#include "ui/import_view.h"
#include "ui/run_progress.h"

namespace pairwell {

// What the import window's controller works with. Everything here must outlive the controller and
// the runs it starts.
struct MainViewServices {
  // Runs tasks on the main thread, where every change to the view happens.
  TaskQueue& mainQueue;
  // Runs the scans in the background, on behalf of the waiting user.
  TaskQueue& scanQueue;
  photos::PhotoLibrary& photoLibrary;
  // The scanner the controller keeps a copy of for its whole life.
  const PairScanner& scanner;
  // Times the runs, so that only long ones show a progress bar.
  Clock clock = [] { return std::chrono::steady_clock::now(); };
};

// The import flow of the import window: hands each dropped, chosen or opened request to an
// ImportRun and shows how it goes through its view. Runs may overlap; each keeps its own data and
// ends in its own `finish`. Make it with std::make_shared: runs hold it through shared and weak
// pointers.
class MainViewController : public DropZoneDelegate,
                           public std::enable_shared_from_this<MainViewController> {
 public:
  // `view` must outlive the controller and its runs.
  MainViewController(ImportView& view, const MainViewServices& services);

  // Starts a run for `paths` and returns at once; nothing is checked first, not even a run in
  // progress. Main thread.
  void handle(std::vector<FileLocation> paths);

  // Passes a drop on to `handle` unchanged.
  void dropZone(const std::vector<FileLocation>& received) override;

  // The choose button's action: asks for files and folders and handles what the user confirms.
  void chooseFiles();

  // For quitting: every run stops at its next check. A scan removes what it unpacked, a change
  // set in flight finishes or rolls back, unpacked files are removed, and the runs end without a
  // message. Main thread.
  void stopRuns();

 private:
  // Last step of a run: shows its outcome.
  void finish(const ImportResult& result, RunProgress& progress);

  ImportView& view_;
  TaskQueue& mainQueue_;
  Clock clock_;
  const PairScanner scanner_;
  const PhotosImporter importer_;
  const ImportServices runServices_;
  // Shared with every run; requested once by stopRuns.
  const std::shared_ptr<Cancellation> stop_ = std::make_shared<Cancellation>();
  bool livePhotosOffered_ = false;
};

}  // namespace pairwell
