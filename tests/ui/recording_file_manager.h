#pragma once

#include <functional>
#include <vector>

#include "platform/desktop/file_manager.h"

namespace pairwell::testing {

// A file manager for tests: keeps every request, which waits until the test answers it.
class RecordingFileManager : public desktop::FileManager {
 public:
  void showFiles(const std::vector<FileLocation>& files,
                 std::function<void(desktop::FilesShown)> completion) override {
    requests.push_back(files);
    completions_.push_back(std::move(completion));
  }

  // Answers the oldest waiting request; false when none waits.
  bool answer(desktop::FilesShown shown) {
    if (completions_.empty()) {
      return false;
    }
    auto completion = std::move(completions_.front());
    completions_.erase(completions_.begin());
    completion(shown);
    return true;
  }

  std::vector<std::vector<FileLocation>> requests;

 private:
  std::vector<std::function<void(desktop::FilesShown)>> completions_;
};

}  // namespace pairwell::testing
