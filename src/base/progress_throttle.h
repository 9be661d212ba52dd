#pragma once

#include <chrono>

#include "base/progress.h"

namespace pairwell {

// Passes progress on to a handler at most once per interval, plus every first and last report of
// a step, so a caller may report after every small piece of work.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(
      const ProgressHandler& handler,
      std::chrono::steady_clock::duration interval = std::chrono::milliseconds(10))
      : handler_(handler), interval_(interval) {}

  bool active() const { return static_cast<bool>(handler_); }

  void report(const Progress& progress) {
    if (!handler_) {
      return;
    }
    auto now = std::chrono::steady_clock::now();
    bool edge =
        progress.step != last_.step || progress.done == 0 || progress.done >= progress.total;
    if (!reported_ || edge || now - lastTime_ >= interval_) {
      if (reported_ && progress == last_) {
        return;
      }
      handler_(progress);
      reported_ = true;
      last_ = progress;
      lastTime_ = now;
    }
  }

 private:
  const ProgressHandler& handler_;
  std::chrono::steady_clock::duration interval_;
  bool reported_ = false;
  Progress last_;
  std::chrono::steady_clock::time_point lastTime_;
};

}  // namespace pairwell
