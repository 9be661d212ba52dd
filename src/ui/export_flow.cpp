/*
 * Drives an export of Live Photos from the library view: a folder question, then a format
 * question, then one background run whose progress and outcome come back on the main thread. The
 * question callbacks and progress reports hold the flow weakly, so a flow destroyed meanwhile
 * ignores them. Each run gets a number, and showProgress drops reports that carry an older one.
 * busy_ blocks a second run while one is going, and cancel asks the running export to stop through
 * the run's shared Cancellation.
 */
#include "ui/export_flow.h"

#include <utility>

#include "base/error.h"

namespace pairwell {
namespace {

std::string livePhotosText(std::size_t count) {
  return std::to_string(count) + " 张实况照片";
}

}  // namespace

// The choice question lists these titles in kExportFormats order, and the answer's index maps back
// through that same array.
std::string exportFormatTitle(photos::ExportFormat format) {
  switch (format) {
    case photos::ExportFormat::originals:
      return "原始文件（照片＋视频）";
    case photos::ExportFormat::motionPhoto:
      return "动态照片（安卓）";
    case photos::ExportFormat::still:
      return "仅照片（JPEG）";
  }
  // Reached only for a value outside the enumerators, which gets an empty title.
  return {};
}

ExportFlow::ExportFlow(LibraryView& view, TimedTaskQueue& mainQueue, ThreadPool& workers,
                       FileLocation library)
    : view_(view),
      mainQueue_(mainQueue),
      library_(std::move(library)),
      workers_(workers),
      tasks_(workers) {}

ExportFlow::~ExportFlow() {
  cancel();
}

void ExportFlow::start(std::vector<photos::LibraryItem> livePhotos) {
  // The questions are window-modal, so only a running export can be in the way.
  if (livePhotos.empty() || busy_) {
    return;
  }
  std::weak_ptr<ExportFlow> flow = weak_from_this();
  view_.askForFolder("选择导出到的文件夹", [flow, livePhotos = std::move(livePhotos)](
                                               FileLocation destination) mutable {
    auto alive = flow.lock();
    if (!alive) {
      return;
    }
    ChoiceQuestion question{"导出 " + livePhotosText(livePhotos.size()), {}, "导出"};
    for (photos::ExportFormat format : kExportFormats) {
      question.choices.push_back(exportFormatTitle(format));
    }
    alive->view_.askForChoice(
        question, [flow, livePhotos = std::move(livePhotos),
                   destination = std::move(destination)](std::size_t choice) mutable {
          auto alive = flow.lock();
          // Checked when the answer comes: the flow may be gone or an export may have begun since
          // the question was asked, and an index past kExportFormats starts nothing.
          if (alive && !alive->busy_ && choice < std::size(kExportFormats)) {
            alive->run(std::move(livePhotos), std::move(destination), kExportFormats[choice]);
          }
        });
  });
}

void ExportFlow::cancel() {
  if (cancellation_) {
    cancellation_->request();
  }
}

void ExportFlow::run(std::vector<photos::LibraryItem> livePhotos, FileLocation destination,
                     photos::ExportFormat format) {
  busy_ = true;
  // A report from an earlier run that is still queued on the main thread finds run != runs_ and is
  // ignored.
  std::uint64_t run = ++runs_;
  cancellation_ = std::make_shared<Cancellation>();
  // Zero done out of the chosen count, so the bar shows before the first report arrives.
  showProgress(run, {0, livePhotos.size(), 0, 0});
  // Reports come from the workers and hop to the main thread; the export passes on a few dozen a
  // second at most.
  std::weak_ptr<ExportFlow> flow = weak_from_this();
  photos::ExportProgressHandler progress = [flow, &mainQueue = mainQueue_,
                                            run](const photos::ExportProgress& reached) {
    mainQueue.async([flow, run, reached] {
      if (auto alive = flow.lock()) {
        alive->showProgress(run, reached);
      }
    });
  };
  tasks_.runThen(
      mainQueue_,
      [request = photos::ExportRequest{library_, std::move(livePhotos), destination, format},
       progress = std::move(progress), cancellation = cancellation_,
       workers = &workers_]() -> Outcome {
        Outcome outcome;
        try {
          // The export polls cancellation through this predicate. A stop surfaces as Cancelled and
          // is reported as stopped; any other exception becomes the failure text shown in an
          // alert.
          outcome.exported = photos::exportLivePhotos(request, workers, progress, [cancellation] {
                               return cancellation->requested();
                             }).size();
        } catch (const Cancelled&) {
          outcome.stopped = true;
        } catch (const std::exception& error) {
          outcome.failure = localizedDescription(error);
        }
        return outcome;
      },
      [this, destination](const Outcome& outcome) { finish(destination, outcome); });
}

void ExportFlow::showProgress(std::uint64_t run, const photos::ExportProgress& progress) {
  if (run != runs_ || !busy_) {
    return;
  }
  // Bytes win when a total is known: 30 MB done of 120 MB gives 0.25 even with 1 of 10 photos
  // done. Without a byte total the counts give 1/10 = 0.1, and with neither the bar stays at 0.
  double fraction = 0;
  if (progress.bytesTotal > 0) {
    fraction = static_cast<double>(progress.bytesDone) / static_cast<double>(progress.bytesTotal);
  } else if (progress.livePhotosTotal > 0) {
    fraction = static_cast<double>(progress.livePhotosDone) /
               static_cast<double>(progress.livePhotosTotal);
  }
  view_.showExportProgress(ExportShown{"正在导出：" + std::to_string(progress.livePhotosDone) +
                                           "/" + std::to_string(progress.livePhotosTotal),
                                       std::min(fraction, 1.0)});
}

void ExportFlow::finish(const FileLocation& destination, const Outcome& outcome) {
  busy_ = false;
  // The progress is hidden before the outcome is shown. A failure text is checked first, so it
  // outranks a stop.
  view_.showExportProgress(std::nullopt);
  if (!outcome.failure.empty()) {
    view_.showAlert(AlertContents{"无法导出实况照片", outcome.failure, ""});
  } else if (outcome.stopped) {
    view_.setStatusText("已取消导出，没有留下任何文件。");
  } else {
    view_.setStatusText("已导出 " + livePhotosText(outcome.exported) + "到" +
                        inQuotes(destination.native()) + "。");
  }
}

}  // namespace pairwell
