#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "library/photo_library.h"
#include "scan/importer_error.h"

namespace pairwell {

// The outcome of one import: success with the number of pairs imported and where each went, in
// the order of the pairs, or failure with an error (an ImporterError, Cancelled, or another
// Error).
class ImportResult {
 public:
  static ImportResult success(std::int64_t count, std::vector<photos::Placement> placements = {}) {
    return ImportResult(count, std::move(placements), nullptr);
  }
  static ImportResult failure(std::exception_ptr error) {
    return ImportResult(0, {}, std::move(error));
  }

  bool succeeded() const { return error_ == nullptr; }
  std::int64_t count() const { return count_; }
  // One entry per pair on success; empty otherwise.
  const std::vector<photos::Placement>& placements() const { return placements_; }
  const std::exception_ptr& error() const { return error_; }
  // The error's text as the user sees it; empty on success.
  std::string errorDescription() const {
    return succeeded() ? std::string() : localizedDescription(error_);
  }

 private:
  ImportResult(std::int64_t count, std::vector<photos::Placement> placements,
               std::exception_ptr error)
      : count_(count), placements_(std::move(placements)), error_(std::move(error)) {}

  std::int64_t count_;
  std::vector<photos::Placement> placements_;
  std::exception_ptr error_;
};

}  // namespace pairwell
