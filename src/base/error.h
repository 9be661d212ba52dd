#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace pairwell {

// A failure the user is told about. what() is the exact text every front end shows: the status
// line and the alert of the window, the ERROR line of the commands. Copies share the text.
class Error : public std::exception {
 public:
  // `systemError`: the errno value behind the failure, or 0 when the system gave none.
  explicit Error(std::string description, int systemError = 0);

  const char* what() const noexcept override { return description_->c_str(); }
  const std::string& description() const { return *description_; }
  int systemError() const { return systemError_; }

 private:
  std::shared_ptr<const std::string> description_;
  int systemError_;
};

// Throws an Error saying what was being done when the system failed with `error` (an errno
// value), and why: `doing`, a full-width colon, then the system's reason.
[[noreturn]] void throwSystemError(int error, std::string_view doing);

// The system's reason for `error` (an errno value), as the user is told it: a short Chinese
// text by cause ("磁盘空间不足", "没有权限", "文件系统是只读的" ...); a rare cause as
// "系统错误 N（ESYMBOL）"; "未知错误" for 0.
std::string systemReason(int error);

// `text` in Chinese quotation marks, as failure texts name files and folders.
std::string inQuotes(std::string_view text);

// The text shown for any failure that reaches a front end, always in Chinese: an Error's own text;
// for std::bad_alloc the reason for ENOMEM; for a std::system_error the reason for its code, after
// what its thrower was doing when that was written for the user in Chinese (after the path a
// std::filesystem::filesystem_error concerns); "未知错误" for anything else, whose text would be
// another library's English.
std::string localizedDescription(const std::exception& error);
std::string localizedDescription(const std::exception_ptr& error);

}  // namespace pairwell
