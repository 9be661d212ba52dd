#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/progress.h"
#include "base/task_queue.h"
#include "ui/import_view.h"

namespace pairwell {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The progress of one run as the window shows it. Reports come from worker threads and hop to the
// main queue, at most one hop waiting at a time, carrying the latest report. They reach the view
// only once the run has lasted `showAfter`, so quick runs never flash a bar, and only until the
// run ends.
class RunProgress : public std::enable_shared_from_this<RunProgress> {
 public:
  static constexpr std::chrono::milliseconds showAfter{500};

  // A run that starts now by `clock`. `view` and `mainQueue` must outlive every hop.
  static std::shared_ptr<RunProgress> start(ImportView& view, TaskQueue& mainQueue, Clock clock);

  // What the workers report to; any thread.
  ProgressHandler handler();
  // The run is over: hides the bar if this run showed it; later reports are ignored. Main thread.
  void end();

  RunProgress(ImportView& view, TaskQueue& mainQueue, Clock clock);

 private:
  void report(const Progress& progress);
  void show();

  ImportView& view_;
  TaskQueue& mainQueue_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;

  std::mutex mutex_;
  std::optional<Progress> latest_;
  bool hopWaiting_ = false;

  // Main thread only.
  bool shown_ = false;
  bool ended_ = false;
};

}  // namespace pairwell
