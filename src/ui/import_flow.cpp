// The import flow of MainViewController: from a request to its outcome in the status line.
#include <exception>
#include <string>

#include "platform/toolkit/alert.h"
#include "platform/toolkit/open_panel.h"
#include "ui/main_view_controller.h"

namespace pairwell {

using toolkit::Color;

void MainViewController::chooseFiles() {
  auto panel = toolkit::OpenPanel::openPanel(toolkit());
  panel->setTitle("选择实况 ZIP、文件夹，或 JPG＋MOV");
  panel->setPrompt("导入");
  panel->setAllowsMultipleSelection(true);
  panel->setCanChooseDirectories(true);
  panel->setCanChooseFiles(true);
  panel->setResolvesAliases(true);
  // No file type filter: the scan tells the user what it cannot use.
  std::weak_ptr<MainViewController> weakSelf = self();
  panel->beginWithCompletionHandler([panel, weakSelf](toolkit::ModalResponse response) {
    if (response != toolkit::ModalResponse::ok) {
      return;
    }
    if (std::shared_ptr<MainViewController> controller = weakSelf.lock()) {
      controller->handle(panel->URLs());
    }
  });
}

void MainViewController::handle(std::vector<FileLocation> urls) {
  chooseButton_->setEnabled(false);
  progress_->startAnimation();
  statusLabel_->setStringValue("正在读取并配对文件…");

  std::weak_ptr<MainViewController> weakSelf = self();
  scanQueue_.async([weakSelf, urls = std::move(urls)] {
    std::shared_ptr<MainViewController> controller = weakSelf.lock();
    if (!controller) {
      return;  // The window went away before the scan began: nobody is waiting for it.
    }
    try {
      PreparedImport prepared = controller->scanner_.prepare(urls);
      controller->mainQueue_.async(
          [controller, prepared = std::move(prepared)] { controller->write(prepared); });
    } catch (...) {
      // A failed scan removed its own folders; there is nothing to clean up here.
      controller->mainQueue_.async([controller, error = std::current_exception()] {
        controller->finish(ImportResult::failure(error));
      });
    }
  });
}

void MainViewController::write(PreparedImport prepared) {
  statusLabel_->setStringValue("找到 " + std::to_string(prepared.pairs.size()) +
                               " 张实况照片，正在写入“照片”…");
  std::vector<LivePhotoPair> pairs = prepared.pairs;
  importer_.importPairs(std::move(pairs),
                        [controller = self(), prepared = std::move(prepared)](ImportResult result) {
                          // The library has copied what it kept; the extracted files can go
                          // before the outcome is shown.
                          prepared.cleanUp();
                          controller->finish(result);
                        });
}

void MainViewController::finish(const ImportResult& result) {
  progress_->stopAnimation();
  chooseButton_->setEnabled(true);
  if (!result.succeeded()) {
    std::string description = result.errorDescription();
    statusLabel_->setTextColor(Color::systemRedColor());
    statusLabel_->setStringValue(description);
    toolkit::Alert alert(toolkit());
    alert.setAlertStyle(toolkit::AlertStyle::warning);
    alert.setMessageText("导入未完成");
    alert.setInformativeText(description);
    alert.addButtonWithTitle("知道了");
    alert.runModal();
    return;
  }
  statusLabel_->setTextColor(Color::systemGreenColor());
  statusLabel_->setStringValue("导入成功：" + std::to_string(result.count()) +
                               " 张实况照片已加入“照片”");
}

}  // namespace pairwell
