/*
 * Turns a requested stop into a thrown Cancelled, and picks that kind out of stored exceptions.
 */
#include "base/cancellation.h"

namespace pairwell {

void Cancellation::throwIfRequested() const {
  if (requested()) {
    throw Cancelled();
  }
}

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pairwell
