#include "base/error.h"

#include <system_error>
#include <utility>

namespace pairwell {

Error::Error(std::string description, int systemError)
    : description_(std::make_shared<const std::string>(std::move(description))),
      systemError_(systemError) {}

void throwSystemError(int error, std::string_view doing) {
  throw Error(std::string(doing) + ": " + systemReason(error), error);
}

std::string systemReason(int error) {
  return std::generic_category().message(error);
}

std::string inQuotes(std::string_view text) {
  return "“" + std::string(text) + "”";
}

std::string localizedDescription(const std::exception& error) {
  return error.what();
}

std::string localizedDescription(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return localizedDescription(caught);
  } catch (...) {
    return "未知错误";
  }
}

}  // namespace pairwell
