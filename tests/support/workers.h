#pragma once

#include "base/thread_pool.h"

namespace pairwell::testing {

// One pool of workers for the tests of a test program, as the program has one.
inline ThreadPool& workers() {
  static ThreadPool pool;
  return pool;
}

}  // namespace pairwell::testing
