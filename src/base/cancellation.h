#pragma once

#include <atomic>
#include <exception>

namespace pairwell {

// A request to stop a run, made from any thread, or from a signal handler, and noticed by the
// worker at its next check.
class Cancellation {
 public:
  // Lock-free, so a signal handler may call it.
  void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
  // Throws Cancelled once a stop has been requested.
  void throwIfRequested() const;

 private:
  std::atomic<bool> requested_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

// Thrown by work that stopped because its Cancellation was requested, after it has undone or
// removed what it made. It is never shown to the user: a stopped run ends without a message.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "已取消"; }
};

// Whether `error` is a Cancelled: the work stopped on request rather than failed.
bool isCancellation(const std::exception_ptr& error);

// Whether `cancellation` is set and has been requested.
inline bool stopRequested(const Cancellation* cancellation) {
  return cancellation != nullptr && cancellation->requested();
}

// Throws Cancelled when `cancellation` is set and has been requested.
inline void throwIfRequested(const Cancellation* cancellation) {
  if (cancellation != nullptr) {
    cancellation->throwIfRequested();
  }
}

}  // namespace pairwell
