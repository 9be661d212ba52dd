#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/photo_library.h"

namespace pairwell::photos {

// A photo library for tests. It answers with the access and change-set result a test sets (a
// successful set places each Live Photo as "added" where its own files are, or as the test set
// through setPlacements), holds every answer until the test runs it, and keeps what it was
// handed. A change set whose cancellation has been requested by the time its answer runs fails
// with Cancelled. Any thread may call it; the waiting answers run on the thread that calls
// runNext or runAll.
class RecordingPhotoLibrary : public PhotoLibrary {
 public:
  // What the next access requests receive (access granted unless set).
  void setAccessDenial(std::optional<AccessDenial> denial);
  // Why the next change sets fail; null (the default) makes them succeed.
  void setChangeError(std::exception_ptr error);
  // Where the Live Photos of the next successful change sets are, by index; those beyond the
  // list are "added" where their own files are.
  void setPlacements(std::vector<Placement> placements);

  void requestAddAccess(std::function<void(std::optional<AccessDenial>)> handler) override;
  void addLivePhotos(std::vector<LivePhotoPair> livePhotos, ChangeOptions options,
                     std::function<void(ChangeOutcome)> completion) override;

  // How many access requests came so far.
  std::size_t accessRequests() const;
  // The Live Photos of every change set so far, in order.
  std::vector<std::vector<LivePhotoPair>> changeSets() const;
  // The options of every change set so far, in order.
  std::vector<ChangeOptions> changeOptions() const;
  // How many answers wait to be run.
  std::size_t pendingCount() const;
  // Runs the oldest waiting answer; returns false when none waits.
  bool runNext();
  // Runs waiting answers, including those they lead to, until none waits; returns how many ran.
  std::size_t runAll();

 private:
  void enqueue(std::function<void()> step);

  mutable std::mutex mutex_;
  std::optional<AccessDenial> denial_;
  std::exception_ptr changeError_;
  std::vector<Placement> placements_;
  std::size_t accessRequests_ = 0;
  std::vector<std::vector<LivePhotoPair>> changeSets_;
  std::vector<ChangeOptions> changeOptions_;
  std::deque<std::function<void()>> pending_;
};

}  // namespace pairwell::photos
