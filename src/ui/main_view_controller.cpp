#include "ui/main_view_controller.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "platform/queues/delivery.h"

namespace pairwell {
namespace {

// What a scan hands to the main thread: the controller it ran for (held, so the run is completed
// and reported), and the prepared import or the scan's error.
struct Scanned {
  std::shared_ptr<MainViewController> controller;
  std::variant<PreparedImport, std::exception_ptr> outcome;
};

// The error of a step whose work was lost without an answer (it threw past its completion, or
// was dropped): the run still ends, and the user learns that it failed.
std::exception_ptr lostStep() {
  return std::make_exception_ptr(std::runtime_error("未知错误"));
}

}  // namespace

MainViewController::MainViewController(MainView& view, const MainViewServices& services,
                                       PairScanner scanner)
    : view_(view),
      mainQueue_(services.mainQueue),
      scanQueue_(services.scanQueue),
      clock_(services.clock),
      scanner_(std::move(scanner)),
      importer_(services.photoLibrary, services.mainQueue) {}

void MainViewController::dropZone(const std::vector<FileLocation>& received) {
  handle(received);
}

void MainViewController::chooseFiles() {
  std::weak_ptr<MainViewController> weakSelf = weak_from_this();
  // No file type filter: the scan tells the user what it cannot use.
  view_.askForFiles("选择实况 ZIP、文件夹，或 JPG＋MOV", "导入",
                    [weakSelf](std::vector<FileLocation> urls) {
                      if (std::shared_ptr<MainViewController> controller = weakSelf.lock()) {
                        controller->handle(std::move(urls));
                      }
                    });
}

void MainViewController::stopRuns() {
  stop_->request();
}

void MainViewController::handle(std::vector<FileLocation> urls) {
  if (folderOffered_) {
    folderOffered_ = false;
    view_.offerFolder(std::nullopt);
  }
  view_.setBusy(Busy::yes);
  view_.setStatusText("正在读取并配对文件…");

  std::shared_ptr<RunProgress> progress = RunProgress::start(view_, mainQueue_, clock_);
  std::weak_ptr<MainViewController> weakSelf = weak_from_this();
  // Whatever becomes of the scan task, the run goes on on the main queue exactly once.
  queues::Delivery<Scanned> scanned(
      mainQueue_,
      [weakSelf, progress](Scanned scanned) {
        std::shared_ptr<MainViewController> controller =
            scanned.controller ? scanned.controller : weakSelf.lock();
        if (!controller) {
          return;
        }
        if (auto* prepared = std::get_if<PreparedImport>(&scanned.outcome)) {
          controller->write(std::move(*prepared), progress);
        } else {
          // A failed scan removed its own folders; there is nothing to clean up here.
          controller->finish(
              ImportResult::failure(std::get<std::exception_ptr>(std::move(scanned.outcome))),
              *progress);
        }
      },
      [] {
        return Scanned{nullptr, lostStep()};
      });

  scanQueue_.async([weakSelf, urls = std::move(urls), progress, scanned] {
    std::shared_ptr<MainViewController> controller = weakSelf.lock();
    if (!controller) {
      return;  // The window went away before the scan began: nobody is waiting for it.
    }
    Scanned result{controller, {}};
    try {
      result.outcome =
          controller->scanner_.prepare(urls, progress->handler(), controller->stop_.get());
    } catch (...) {
      result.outcome = std::current_exception();
    }
    scanned(std::move(result));
  });
}

void MainViewController::write(PreparedImport prepared, std::shared_ptr<RunProgress> progress) {
  if (stop_->requested()) {
    // Quitting: nothing more is written, and the unpacked files go.
    prepared.cleanUp();
    finish(ImportResult::failure(std::make_exception_ptr(Cancelled())), *progress);
    return;
  }
  view_.setStatusText("找到 " + std::to_string(prepared.pairs.size()) +
                      " 张实况照片，正在写入“照片”…");

  // The pairs move on; the prepared import keeps its folders for cleanUp.
  std::vector<LivePhotoPair> pairs = std::move(prepared.pairs);
  ImportOptions options{prepared.temporaryDirectories, progress->handler(), stop_};
  queues::Delivery<ImportResult> imported(
      mainQueue_,
      [controller = shared_from_this(), prepared = std::move(prepared),
       progress](ImportResult result) {
        // The library has taken what it keeps; the unpacked files go before the outcome shows.
        prepared.cleanUp();
        controller->finish(result, *progress);
      },
      [] { return ImportResult::failure(lostStep()); });
  try {
    importer_.importPairs(std::move(pairs), imported, std::move(options));
  } catch (...) {
    imported(ImportResult::failure(std::current_exception()));
  }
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
  if (!result.assets().empty()) {
    // What was added now went into today's folder; pairs already in the library may lie in
    // older ones, so those are shown only when nothing was added.
    const std::vector<ImportedAsset>& assets = result.assets();
    auto added = std::find_if(assets.begin(), assets.end(), [](const ImportedAsset& asset) {
      return asset.outcome == ImportedAsset::Outcome::added;
    });
    folderOffered_ = true;
    view_.offerFolder(
        FileLocation((added != assets.end() ? *added : assets.front()).photo).parent_path());
  }
}

}  // namespace pairwell
