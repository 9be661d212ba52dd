#include "ui/main_view_controller.h"

#include <string>
#include <utility>

namespace pairwell {

MainViewController::MainViewController(ImportView& view, const MainViewServices& services)
    : view_(view),
      mainQueue_(services.mainQueue),
      clock_(services.clock),
      scanner_(services.scanner),
      importer_(services.photoLibrary, services.mainQueue),
      runServices_{scanner_, importer_, services.mainQueue, services.scanQueue} {}

void MainViewController::dropZone(const std::vector<FileLocation>& received) {
  handle(received);
}

void MainViewController::chooseFiles() {
  std::weak_ptr<MainViewController> weakSelf = weak_from_this();
  // No file type filter: the scan tells the user what it cannot use.
  view_.askForFiles("选择实况 ZIP、文件夹，或 JPG＋MOV", "导入",
                    [weakSelf](std::vector<FileLocation> paths) {
                      if (std::shared_ptr<MainViewController> controller = weakSelf.lock()) {
                        controller->handle(std::move(paths));
                      }
                    });
}

void MainViewController::stopRuns() {
  stop_->request();
}

void MainViewController::handle(std::vector<FileLocation> paths) {
  if (livePhotosOffered_) {
    livePhotosOffered_ = false;
    view_.offerLivePhotos({});
  }
  view_.setBusy(Busy::yes);
  view_.setStatusText("正在读取并配对文件…");

  std::shared_ptr<RunProgress> progress = RunProgress::start(view_, mainQueue_, clock_);
  // The run ends silently when the window is gone before its scan begins; from then on it holds
  // the controller until it is reported.
  ImportSteps steps{
      weak_from_this(),
      [this](std::size_t pairCount) {
        view_.setStatusText("找到 " + std::to_string(pairCount) + " 张实况照片，正在写入“照片”…");
      },
      [this, progress](const ImportResult& result) { finish(result, *progress); }};
  ImportRun::start(runServices_, {std::move(paths), progress->handler(), stop_}, std::move(steps));
}

void MainViewController::finish(const ImportResult& result, RunProgress& progress) {
  view_.setBusy(Busy::no);
  progress.end();
  // A stopped run ends without a message: the window is going away.
  if (stop_->requested() || (!result.succeeded() && isCancellation(result.error()))) {
    return;
  }
  if (!result.succeeded()) {
    std::string description = result.errorDescription();
    view_.setStatusTone(StatusTone::failure);
    view_.setStatusText(description);
    view_.showAlert(AlertContents{"导入未完成", description, "知道了"});
    return;
  }
  view_.setStatusTone(StatusTone::success);
  view_.setStatusText("导入成功：" + std::to_string(result.count()) + " 张实况照片已加入“照片”");
  if (!result.placements().empty()) {
    // The new Live Photos; when every pair was in the library already, those it found.
    std::vector<std::string> added;
    std::vector<std::string> kept;
    for (const photos::Placement& placement : result.placements()) {
      (placement.outcome == photos::Placement::Outcome::added ? added : kept)
          .push_back(placement.photo);
    }
    livePhotosOffered_ = true;
    view_.offerLivePhotos(added.empty() ? kept : added);
  }
}

}  // namespace pairwell
