#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/manual_queue.h"
#include "ui/import_view.h"

namespace pairwell::testing {

// An import view for tests: keeps the state the flow gave it and appends every call to a log that
// it may share with other doubles:
//   "busy yes"                    "status 正在读取并配对文件…"   "tone failure"
//   "progress unpacking 3/10"     "progress hidden"
//   "alert 导入未完成 | <text> | 知道了"
//   "askForFiles <title> | <prompt>"
//   "offerLivePhotos /a/b.JPG /a/c.JPG"   "offerLivePhotos none"
// A file request waits until the test answers it.
class RecordingImportView : public ImportView {
 public:
  explicit RecordingImportView(std::vector<std::string>& log) : log_(log) {}

  void setBusy(Busy busy) override;
  void setStatusText(const std::string& text) override;
  void setStatusTone(StatusTone tone) override;
  void setProgress(const std::optional<Progress>& progress) override;
  void showAlert(const AlertContents& alert) override;
  void askForFiles(const std::string& title, const std::string& prompt,
                   std::function<void(std::vector<FileLocation>)> completion) override;
  void offerLivePhotos(const std::vector<std::string>& photos) override;

  // Answers the oldest waiting file request as confirmed with `urls`; false when none waits.
  bool confirmFiles(std::vector<FileLocation> urls);
  // Drops the oldest waiting file request, as a cancelled dialog does; false when none waits.
  bool cancelFiles();
  std::size_t waitingFileRequests() const { return fileRequests_.size(); }

  Busy busy = Busy::no;
  std::string statusText = "等待导入";
  std::optional<StatusTone> tone;
  std::optional<Progress> progress;
  std::vector<AlertContents> alerts;
  std::vector<std::string> offeredLivePhotos;
  // Called inside showAlert, before it returns.
  std::function<void(const AlertContents&)> onAlert;

 private:
  std::vector<std::string>& log_;
  std::vector<std::function<void(std::vector<FileLocation>)>> fileRequests_;
};

// A manual queue that logs "<name>.async" when a task is submitted and "<name>.run" when it runs.
class RecordingQueue : public TaskQueue {
 public:
  RecordingQueue(std::string name, std::vector<std::string>& log)
      : name_(std::move(name)), log_(log) {}

  void async(Task task) override;
  bool runNext() { return queue_.runNext(); }
  std::size_t drain() { return queue_.drain(); }
  std::size_t pendingCount() const { return queue_.pendingCount(); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  ManualQueue queue_;
};

std::string describe(const Progress& progress);

}  // namespace pairwell::testing
