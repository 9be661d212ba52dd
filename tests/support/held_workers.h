#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "support/workers.h"

namespace pairwell::testing {

// Keeps every worker of the tests' pool busy until it goes (or is released), so that what is
// submitted meanwhile waits: a test can act before work it started has begun.
class HeldWorkers {
 public:
  HeldWorkers() : state_(std::make_shared<State>()) {
    for (std::size_t i = 0; i < ThreadPool::defaultWorkerCount(); ++i) {
      // Each worker holds the state, which may outlive this object until the worker wakes.
      workers().async([state = state_] {
        std::unique_lock lock(state->mutex);
        ++state->held;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->released; });
      });
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->held == ThreadPool::defaultWorkerCount(); });
  }
  ~HeldWorkers() { release(); }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t held = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace pairwell::testing
