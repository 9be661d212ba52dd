#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "scan/importer_error.h"

namespace pairwell {

// The outcome of one import: success with the number of pairs written, or failure with an error
// (an ImporterError or a platform error).
class ImportResult {
 public:
  static ImportResult success(std::int64_t count) { return ImportResult(count, nullptr); }
  static ImportResult failure(std::exception_ptr error) {
    return ImportResult(0, std::move(error));
  }

  bool succeeded() const { return error_ == nullptr; }
  std::int64_t count() const { return count_; }
  const std::exception_ptr& error() const { return error_; }
  // The error's text as the user sees it; empty on success.
  std::string errorDescription() const {
    return succeeded() ? std::string() : localizedDescription(error_);
  }

 private:
  ImportResult(std::int64_t count, std::exception_ptr error)
      : count_(count), error_(std::move(error)) {}

  std::int64_t count_;
  std::exception_ptr error_;
};

}  // namespace pairwell
