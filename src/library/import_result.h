#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "library/photo_library.h"
#include "scan/importer_error.h"

namespace pairwell {

// Where one pair ended up in the photo library.
using ImportedAsset = photos::CreatedAsset;

// The outcome of one import: success with the number of pairs imported (and, when the library
// tells, where each went, in the order of the pairs), or failure with an error (an ImporterError,
// Cancelled, or a platform error).
class ImportResult {
 public:
  static ImportResult success(std::int64_t count, std::vector<ImportedAsset> assets = {}) {
    return ImportResult(count, std::move(assets), nullptr);
  }
  static ImportResult failure(std::exception_ptr error) {
    return ImportResult(0, {}, std::move(error));
  }

  bool succeeded() const { return error_ == nullptr; }
  std::int64_t count() const { return count_; }
  // One entry per pair on success when the library reports placements; empty otherwise.
  const std::vector<ImportedAsset>& assets() const { return assets_; }
  const std::exception_ptr& error() const { return error_; }
  // The error's text as the user sees it; empty on success.
  std::string errorDescription() const {
    return succeeded() ? std::string() : localizedDescription(error_);
  }

 private:
  ImportResult(std::int64_t count, std::vector<ImportedAsset> assets, std::exception_ptr error)
      : count_(count), assets_(std::move(assets)), error_(std::move(error)) {}

  std::int64_t count_;
  std::vector<ImportedAsset> assets_;
  std::exception_ptr error_;
};

}  // namespace pairwell
