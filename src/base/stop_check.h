#pragma once

#include <functional>

namespace pairwell::photos {

// Tells whether the work in hand should stop (its caller cancelled it, or the library is
// closing). Called often, from the working thread; empty means never.
using StopCheck = std::function<bool()>;

}  // namespace pairwell::photos
