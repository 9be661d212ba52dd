#pragma once

#include "base/file_location.h"
#include "base/thread_pool.h"
#include "platform/queues/qt_main_queue.h"
#include "support/no_file_manager.h"
#include "ui/qt/library_window.h"

namespace pairwell::bench {

// The library window "照片" on `library` as the benchmarks open it: a pool of workers and a main
// queue of its own, no file manager, and a Trash that is nobody's. Not shown yet.
struct BenchWindow {
  explicit BenchWindow(const FileLocation& library)
      : window({mainQueue, workers, library, "/nonexistent-trash", fileManager}) {}

  ThreadPool workers;
  NoFileManager fileManager;
  queues::QtMainQueue mainQueue;
  LibraryWindow window;
};

}  // namespace pairwell::bench
