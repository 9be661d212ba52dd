#pragma once

#include <string>

#include "base/error.h"

namespace pairwell {

// The program's own error, with the exact text of each case.
class ImporterError : public Error {
 public:
  enum class Kind { unsupportedInput, unzipFailed, photosFailed, noPairs, photosDenied };

  // `fileName`: last path component of the rejected input.
  static ImporterError unsupportedInput(std::string fileName);
  // `message`: why the archive could not be unpacked.
  static ImporterError unzipFailed(std::string message);
  // `message`: the photo library's description of its failure, or "未知错误".
  static ImporterError photosFailed(std::string message);
  static ImporterError noPairs();
  // `folder`: the folder the photo library cannot write into, and `reason`, why, when the library
  // says so; the text then names them.
  static ImporterError photosDenied(std::string folder = {}, std::string reason = {});

  Kind kind() const { return kind_; }
  // The case's text payload (for photosDenied the folder it names); empty for the cases without
  // one.
  const std::string& payload() const { return payload_; }
  const std::string& errorDescription() const { return description(); }

 private:
  ImporterError(Kind kind, std::string payload, const std::string& reason = {});

  Kind kind_;
  std::string payload_;
};

}  // namespace pairwell
