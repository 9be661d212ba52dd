/*
 * Implements the recording doubles declared in the matching header. Each ImportView call stores
 * its value in a public field and appends one line to the shared log, so a test can check both the
 * final state and the order of calls. File requests are kept as completions in arrival order, and
 * confirmFiles and cancelFiles resolve them from the front. RecordingQueue wraps a ManualQueue and
 * logs once when a task is submitted and again when it runs, so hops across the queue show up in
 * the log.
 */
#include "ui/recording_import_view.h"

namespace pairwell::testing {

// Produces "<step> <done>/<total>"; for example {unpacking, 3, 10} gives "unpacking 3/10". Any
// step other than unpacking or reading prints as "writing".
std::string describe(const Progress& progress) {
  const char* step = progress.step == ProgressStep::unpacking ? "unpacking"
                     : progress.step == ProgressStep::reading ? "reading"
                                                              : "writing";
  return std::string(step) + " " + std::to_string(progress.done) + "/" +
         std::to_string(progress.total);
}

void RecordingImportView::setBusy(Busy value) {
  busy = value;
  log_.push_back(value == Busy::yes ? "busy yes" : "busy no");
}

void RecordingImportView::setStatusText(const std::string& text) {
  statusText = text;
  log_.push_back("status " + text);
}

void RecordingImportView::setStatusTone(StatusTone value) {
  tone = value;
  log_.push_back(value == StatusTone::success ? "tone success" : "tone failure");
}

void RecordingImportView::setProgress(const std::optional<Progress>& value) {
  progress = value;
  // An empty optional is logged as "progress hidden" rather than as a count.
  log_.push_back(value ? "progress " + describe(*value) : "progress hidden");
}

void RecordingImportView::showAlert(const AlertContents& alert) {
  alerts.push_back(alert);
  log_.push_back("alert " + alert.messageText + " | " + alert.informativeText + " | " +
                 alert.buttonTitle);
  // The hook runs after the alert is stored and logged, so it already sees the alert in `alerts`
  // and in the log.
  if (onAlert) {
    onAlert(alert);
  }
}

void RecordingImportView::askForFiles(const std::string& title, const std::string& prompt,
                                    std::function<void(std::vector<FileLocation>)> completion) {
  log_.push_back("askForFiles " + title + " | " + prompt);
  fileRequests_.push_back(std::move(completion));
}

void RecordingImportView::offerLivePhotos(const std::vector<std::string>& photos) {
  offeredLivePhotos = photos;
  std::string entry = "offerLivePhotos";
  for (const std::string& photo : photos) {
    entry += " " + photo;
  }
  // An empty list logs "offerLivePhotos none", so that case can be told apart from a missing call.
  log_.push_back(photos.empty() ? entry + " none" : entry);
}

bool RecordingImportView::confirmFiles(std::vector<FileLocation> urls) {
  if (fileRequests_.empty()) {
    return false;
  }
  // The completion is taken out and erased before it is called, so a completion that asks for
  // files again adds a new request at the back instead of disturbing the front.
  auto completion = std::move(fileRequests_.front());
  fileRequests_.erase(fileRequests_.begin());
  completion(std::move(urls));
  return true;
}

bool RecordingImportView::cancelFiles() {
  if (fileRequests_.empty()) {
    return false;
  }
  // The completion is dropped without being called, so the flow never receives an answer for this
  // request.
  fileRequests_.erase(fileRequests_.begin());
  return true;
}

void RecordingQueue::async(Task task) {
  log_.push_back(name_ + ".async");
  // The task captures `this`, so the queue must outlive every pending task. "run" is logged just
  // before the task runs, so anything the task logs comes after it.
  queue_.async([this, task = std::move(task)] {
    log_.push_back(name_ + ".run");
    task();
  });
}

}  // namespace pairwell::testing
