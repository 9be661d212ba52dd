#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace pairwell::photos {

// Throws the file-system failure `error` with the user-facing `message`.
[[noreturn]] inline void fail(int error, const std::string& message) {
  throw std::system_error(error, std::generic_category(), message);
}

// `text` in Chinese quotation marks, as failure texts name paths.
inline std::string inQuotes(std::string_view text) {
  return "“" + std::string(text) + "”";
}

}  // namespace pairwell::photos
