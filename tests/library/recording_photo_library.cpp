/*
 * Records what the importer hands the library and replays the answers a test has set. Setters
 * store answers under mutex_. requestAddAccess and addLivePhotos record their input at call time
 * and queue a step, and each step reads the configured answer when it runs, not when it was
 * queued. runNext pops a step under the lock and runs it after releasing the lock, so a step may
 * queue more steps or call the setters.
 */
#include "library/recording_photo_library.h"

#include <utility>

namespace pairwell::photos {

void RecordingPhotoLibrary::setAccessDenial(std::optional<AccessDenial> denial) {
  std::lock_guard lock(mutex_);
  denial_ = std::move(denial);
}

void RecordingPhotoLibrary::setChangeError(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  changeError_ = std::move(error);
}

void RecordingPhotoLibrary::setPlacements(std::vector<Placement> placements) {
  std::lock_guard lock(mutex_);
  placements_ = std::move(placements);
}

void RecordingPhotoLibrary::requestAddAccess(
    std::function<void(std::optional<AccessDenial>)> handler) {
  {
    std::lock_guard lock(mutex_);
    // Counted at call time. The denial is read only when the step runs, so a setAccessDenial made
    // before runAll still applies.
    ++accessRequests_;
  }
  enqueue([this, handler = std::move(handler)] {
    std::optional<AccessDenial> denial;
    {
      std::lock_guard lock(mutex_);
      denial = denial_;
    }
    handler(denial);
  });
}

void RecordingPhotoLibrary::addLivePhotos(std::vector<LivePhotoPair> livePhotos,
                                          ChangeOptions options,
                                          std::function<void(ChangeOutcome)> completion) {
  {
    std::lock_guard lock(mutex_);
    // Copies are kept for inspection before the pairs are moved into the step, and only the
    // cancellation is taken from the options.
    changeSets_.push_back(livePhotos);
    changeOptions_.push_back(options);
  }
  enqueue([this, livePhotos = std::move(livePhotos), completion = std::move(completion),
           cancellation = options.cancellation] {
    ChangeOutcome outcome;
    std::vector<Placement> placements;
    {
      std::lock_guard lock(mutex_);
      outcome.error = changeError_;
      placements = placements_;
    }
    // Checked when the step runs and overrides any configured error.
    if (stopRequested(cancellation.get())) {
      outcome.error = std::make_exception_ptr(Cancelled());
    }
    if (!outcome.error) {
      // A set placement is used by index, and the rest fall back to "added" at their own files.
      // With one placement set and three pairs, pairs 1 and 2 get the fallback. A failed set gets
      // no placements.
      for (std::size_t i = 0; i < livePhotos.size(); ++i) {
        outcome.placements.push_back(
            i < placements.size()
                ? placements[i]
                : Placement{Placement::Outcome::added, livePhotos[i].photo, livePhotos[i].video});
      }
    }
    completion(std::move(outcome));
  });
}

std::size_t RecordingPhotoLibrary::accessRequests() const {
  std::lock_guard lock(mutex_);
  return accessRequests_;
}

std::vector<std::vector<LivePhotoPair>> RecordingPhotoLibrary::changeSets() const {
  std::lock_guard lock(mutex_);
  return changeSets_;
}

std::vector<ChangeOptions> RecordingPhotoLibrary::changeOptions() const {
  std::lock_guard lock(mutex_);
  return changeOptions_;
}

std::size_t RecordingPhotoLibrary::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

bool RecordingPhotoLibrary::runNext() {
  std::function<void()> step;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
      return false;
    }
    // Taken out under the lock but run after it is released, because a step's handler may call
    // enqueue, which locks the non-recursive mutex_.
    step = std::move(pending_.front());
    pending_.pop_front();
  }
  step();
  return true;
}

std::size_t RecordingPhotoLibrary::runAll() {
  std::size_t ran = 0;
  // Also runs steps that earlier steps queued, counting each one.
  while (runNext()) {
    ++ran;
  }
  return ran;
}

void RecordingPhotoLibrary::enqueue(std::function<void()> step) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(step));
}

}  // namespace pairwell::photos
