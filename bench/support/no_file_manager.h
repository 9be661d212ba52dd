#pragma once

#include <functional>
#include <vector>

#include "platform/desktop/file_manager.h"

namespace pairwell::bench {

// The benchmarks never show files in a file manager.
class NoFileManager : public desktop::FileManager {
 public:
  void showFiles(const std::vector<FileLocation>&,
                 std::function<void(desktop::FilesShown)> completion) override {
    completion(desktop::FilesShown::no);
  }
};

}  // namespace pairwell::bench
