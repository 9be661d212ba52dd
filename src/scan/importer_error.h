#pragma once

#include <exception>
#include <string>

namespace pairwell {

// The program's own error. `what()` is the exact text the user is shown.
class ImporterError : public std::exception {
 public:
  enum class Kind { unsupportedInput, unzipFailed, photosFailed, noPairs, photosDenied };

  // `fileName`: last path component of the rejected input.
  static ImporterError unsupportedInput(std::string fileName);
  // `message`: the extraction tool's message, or why it could not be started.
  static ImporterError unzipFailed(std::string message);
  // `message`: the photo library's description of its failure, or "未知错误".
  static ImporterError photosFailed(std::string message);
  static ImporterError noPairs();
  static ImporterError photosDenied();

  Kind kind() const { return kind_; }
  // The case's text payload; empty for the cases without one.
  const std::string& payload() const { return payload_; }
  const std::string& errorDescription() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  ImporterError(Kind kind, std::string payload);

  Kind kind_;
  std::string payload_;
  std::string description_;
};

// The text shown for any error a scan or import passes on: an ImporterError's description, or a
// platform error's own message.
std::string localizedDescription(const std::exception& error);
std::string localizedDescription(const std::exception_ptr& error);

}  // namespace pairwell
