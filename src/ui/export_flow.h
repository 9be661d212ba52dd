#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/cancellation.h"
#include "base/task_queue.h"
#include "base/thread_pool.h"
#include "base/worker_tasks.h"
#include "library/library_order.h"
#include "library/store/live_photo_export.h"
#include "ui/library_view.h"

namespace pairwell {

// The ways "照片" offers to export, in the order it offers them, the first the default, and what
// it calls them.
inline constexpr photos::ExportFormat kExportFormats[] = {photos::ExportFormat::originals,
                                                          photos::ExportFormat::motionPhoto,
                                                          photos::ExportFormat::still};
std::string exportFormatTitle(photos::ExportFormat format);

// Exports from "照片", one at a time: asks for the folder, then for the way, exports on the
// workers (see exportLivePhotos), shows how far it came with a "取消" button, and ends with a
// short status, or an alert that says why it failed. Main thread only; make it with
// std::make_shared.
class ExportFlow : public std::enable_shared_from_this<ExportFlow> {
 public:
  // `view`, `mainQueue` and `workers` must outlive the flow.
  ExportFlow(LibraryView& view, TimedTaskQueue& mainQueue, ThreadPool& workers,
             FileLocation library);
  // Stops an export under way, which leaves nothing behind, and waits for it.
  ~ExportFlow();

  ExportFlow(const ExportFlow&) = delete;
  ExportFlow& operator=(const ExportFlow&) = delete;

  // Exports `livePhotos` after asking where to and how; nothing when there are none, or while
  // another export is asked about or runs.
  void start(std::vector<photos::LibraryItem> livePhotos);
  // Stops the export under way; what it wrote goes again.
  void cancel();
  // Whether an export is asked about or runs.
  bool busy() const { return busy_; }

 private:
  // How an export ended: its Live Photos written, or why not (empty when it was stopped).
  struct Outcome {
    std::size_t exported = 0;
    bool stopped = false;
    std::string failure;
  };

  void run(std::vector<photos::LibraryItem> livePhotos, FileLocation destination,
           photos::ExportFormat format);
  void showProgress(std::uint64_t run, const photos::ExportProgress& progress);
  void finish(const FileLocation& destination, const Outcome& outcome);

  LibraryView& view_;
  TimedTaskQueue& mainQueue_;
  FileLocation library_;
  ThreadPool& workers_;
  bool busy_ = false;
  // Which export runs, so late progress of an earlier one is not shown.
  std::uint64_t runs_ = 0;
  std::shared_ptr<Cancellation> cancellation_;
  // Last, so it waits for the export on the pool before anything else goes.
  WorkerTasks tasks_;
};

}  // namespace pairwell
