/*
 * Carries progress reports from worker threads to the view through the main queue. handler's
 * closure holds a shared_ptr to this object, so start builds it with make_shared; report stores
 * the newest value and posts at most one hop, and show, on the main thread, passes that value on
 * once showAfter has passed.
 */
#include "ui/run_progress.h"

namespace pairwell {

std::shared_ptr<RunProgress> RunProgress::start(ImportView& view, TaskQueue& mainQueue, Clock clock) {
  return std::make_shared<RunProgress>(view, mainQueue, std::move(clock));
}

RunProgress::RunProgress(ImportView& view, TaskQueue& mainQueue, Clock clock)
    : view_(view), mainQueue_(mainQueue), clock_(std::move(clock)), started_(clock_()) {}

ProgressHandler RunProgress::handler() {
  return [self = shared_from_this()](const Progress& progress) { self->report(progress); };
}

void RunProgress::report(const Progress& progress) {
  {
    std::lock_guard lock(mutex_);
    latest_ = progress;
    // Workers report up to a few hundred times a second; the window needs only the latest.
    if (hopWaiting_) {
      return;
    }
    hopWaiting_ = true;
  }
  mainQueue_.async([self = shared_from_this()] { self->show(); });
}

void RunProgress::show() {
  std::optional<Progress> progress;
  {
    std::lock_guard lock(mutex_);
    // Cleared before latest_ is read, so a report landing after this point posts a fresh hop. A
    // hop that comes too early, say at 200 ms, is skipped; the bar waits for a report after 500
    // ms.
    hopWaiting_ = false;
    progress = latest_;
  }
  if (ended_ || !progress || (!shown_ && clock_() - started_ < showAfter)) {
    return;
  }
  shown_ = true;
  view_.setProgress(progress);
}

void RunProgress::end() {
  ended_ = true;
  if (shown_) {
    shown_ = false;
    view_.setProgress(std::nullopt);
  }
}

}  // namespace pairwell
