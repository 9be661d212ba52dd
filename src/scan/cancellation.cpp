/*
 * Turns a requested cancellation into a thrown Cancelled.
 */
#include "scan/cancellation.h"

namespace pairwell {

void Cancellation::throwIfRequested() const {
  if (requested()) {
    throw Cancelled();
  }
}

}  // namespace pairwell
