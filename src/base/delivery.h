#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "base/task_queue.h"

namespace pairwell {

// Hands one value to a receiver on a queue, exactly once, whatever happens to the work that was
// to produce it. Copies share one delivery: the first call submits the receiver with its value to
// the queue and later calls do nothing. When the last copy goes away with nothing delivered (the
// work holding it threw past it and was abandoned, or was dropped without running), the receiver
// gets `fallback()` instead.
//
// Copies may be called and released on any thread; the receiver runs only as a task of `queue`,
// which must outlive every copy.
template <class Value>
class Delivery {
 public:
  Delivery(TaskQueue& queue, std::function<void(Value)> receiver, std::function<Value()> fallback)
      : state_(std::make_shared<State>(queue, std::move(receiver), std::move(fallback))) {}

  void operator()(Value value) const { state_->deliver(std::move(value)); }

 private:
  class State {
   public:
    State(TaskQueue& queue, std::function<void(Value)> receiver, std::function<Value()> fallback)
        : queue_(queue), receiver_(std::move(receiver)), fallback_(std::move(fallback)) {}

    ~State() {
      if (delivered_.exchange(true)) {
        return;
      }
      try {
        submit(fallback_());
      } catch (...) {
        // Nothing is left that could report it.
      }
    }

    void deliver(Value value) {
      if (delivered_.exchange(true)) {
        return;
      }
      try {
        submit(std::move(value));
      } catch (...) {
        // Not handed over after all: the fallback still owes the receiver its answer.
        delivered_ = false;
        throw;
      }
    }

   private:
    void submit(Value value) {
      queue_.async([receiver = receiver_, value = std::move(value)]() mutable {
        receiver(std::move(value));
      });
    }

    TaskQueue& queue_;
    std::function<void(Value)> receiver_;
    std::function<Value()> fallback_;
    std::atomic<bool> delivered_{false};
  };

  std::shared_ptr<State> state_;
};

}  // namespace pairwell
