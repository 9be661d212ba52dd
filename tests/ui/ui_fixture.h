#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/photo_library/recording_photo_library.h"
#include "platform/toolkit/recording/recording_queue.h"
#include "platform/toolkit/recording/recording_toolkit.h"
#include "scan/pair_scanner.h"
#include "support/temporary_folder.h"
#include "ui/main_view_controller.h"

namespace pairwell::testing {

// The main view on the recording toolkit, with recording queues ("main", "scan") and a recording
// photo library. The scanner unpacks archives below the test's own folder. The controls appear
// in the log as "button", "status" and "progress".
class UiFixture {
 public:
  UiFixture();

  // A main view controller with its view loaded and its controls named; the log is cleared.
  std::shared_ptr<MainViewController> makeController();

  // Runs every waiting scan, main-queue task and photo library step until nothing waits.
  void runAll();

  // Writes loose photo and movie files named `<base>.JPG` and `<base>.MOV` in `folder`.
  std::vector<std::filesystem::path> writePair(const std::string& folder, const std::string& base);
  // Writes a ZIP archive holding `count` pairs; returns its location.
  std::filesystem::path writeZipWithPairs(const std::string& name, int count);
  // The extraction folders that exist right now.
  std::vector<std::filesystem::path> extractionFolders() const;

  std::vector<std::string>& log() { return toolkit.log(); }

  TemporaryFolder folder;
  toolkit::recording::RecordingToolkit toolkit;
  toolkit::recording::RecordingQueue mainQueue{"main", toolkit.log()};
  toolkit::recording::RecordingQueue scanQueue{"scan", toolkit.log()};
  photos::RecordingPhotoLibrary photos;
  std::shared_ptr<toolkit::Button> button;
  std::shared_ptr<toolkit::TextField> status;
  std::shared_ptr<toolkit::ProgressIndicator> progress;
};

}  // namespace pairwell::testing
