#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/recording_photo_library.h"
#include "scan/pair_scanner.h"
#include "support/temporary_folder.h"
#include "ui/main_view_controller.h"
#include "ui/recording_import_view.h"

namespace pairwell::testing {

// The import flow with a recording view, recording queues ("main", "scan") that share the view's
// log, a recording photo library and a clock the test moves. The scanner unpacks archives below
// the test's own folder.
class UiFixture {
 public:
  // A controller on this fixture's view, queues and clock, writing into `library` (the recording
  // one unless given).
  std::shared_ptr<MainViewController> makeController();
  std::shared_ptr<MainViewController> makeController(photos::PhotoLibrary& library);

  // Runs every waiting scan, main-queue task and photo library step until nothing waits.
  void runAll();

  // Writes loose photo and movie files named `<base>.JPG` and `<base>.MOV` in `folder`.
  std::vector<std::filesystem::path> writePair(const std::string& folder, const std::string& base);
  // Writes a ZIP archive holding `count` pairs; returns its location.
  std::filesystem::path writeZipWithPairs(const std::string& name, int count);
  // The extraction folders that exist right now.
  std::vector<std::filesystem::path> extractionFolders() const;

  TemporaryFolder folder;
  std::vector<std::string> log;
  RecordingImportView view{log};
  RecordingQueue mainQueue{"main", log};
  RecordingQueue scanQueue{"scan", log};
  photos::RecordingPhotoLibrary photos;
  std::chrono::steady_clock::time_point now{};
};

}  // namespace pairwell::testing
