#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/progress.h"
#include "base/task_queue.h"
#include "library/import_result.h"
#include "library/photos_importer.h"
#include "scan/pair_scanner.h"

namespace pairwell {

// What imports work with. Everything here must outlive the runs.
struct ImportServices {
  const PairScanner& scanner;
  const PhotosImporter& importer;
  // Where each run's steps after the scan run, and its front end hears from it.
  TaskQueue& mainQueue;
  // Where the scans run, on behalf of the waiting user.
  TaskQueue& workers;
};

// What the user handed over, and how the run reports and stops.
struct ImportRequest {
  std::vector<FileLocation> paths;
  // Hears unpacking, reading and writing move on, from the threads doing the work.
  ProgressHandler progress;
  // Once requested, the run stops at its next check: a scan removes what it unpacked, a change
  // set in flight rolls back (or finishes, when already recorded), and the run ends with
  // Cancelled.
  std::shared_ptr<Cancellation> cancellation;
};

// What a run tells the front end that started it, on the main queue.
struct ImportSteps {
  // Whoever waits for the outcome. The run goes on only while its requester exists when the scan
  // begins; from then on the run holds it until its end.
  std::weak_ptr<const void> requester;
  // The scan found `pairCount` pairs, which are now being written.
  std::function<void(std::size_t pairCount)> writing;
  // The outcome, once, after the run's unpacked files are gone: success with where each pair
  // went, or failure (Cancelled for a stopped run).
  std::function<void(ImportResult result)> finished;
};

// One import, whatever started it: scans the request on a worker (PairScanner::prepare), writes
// the pairs into the photo library in one change set (PhotosImporter::importPairs), removes the
// scan's temporary folders (PreparedImport::cleanUp) and reports the result. A scan that fails
// has removed its own folders; a run that writes removes them once the photo library has
// answered, always before `finished`.
class ImportRun : public std::enable_shared_from_this<ImportRun> {
 public:
  // Starts a run and returns at once.
  static void start(const ImportServices& services, ImportRequest request, ImportSteps steps);

  ImportRun(const ImportServices& services, ImportRequest request, ImportSteps steps);

 private:
  // On a worker.
  void scan();
  // On the main queue.
  void write(PreparedImport prepared, std::shared_ptr<const void> requester);

  const ImportServices services_;
  const ImportRequest request_;
  const ImportSteps steps_;
};

}  // namespace pairwell
