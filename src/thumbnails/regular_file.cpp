#include "thumbnails/regular_file.h"

#include <fcntl.h>

#include <cerrno>

#include "base/error.h"

namespace pairwell::thumbnails {
namespace {

constexpr std::string_view kNotRegular = "不是普通文件";

}  // namespace

std::optional<RegularFile> openRegularFile(const FileLocation& file, std::string* why) {
  // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one.
  RegularFile opened{
      UniqueFd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
      {}};
  if (!opened.fd.valid() || ::fstat(opened.fd.get(), &opened.status) != 0) {
    if (why != nullptr) {
      // A link refused by O_NOFOLLOW, and a socket, which cannot be opened at all.
      *why = errno == ELOOP || errno == ENXIO ? std::string(kNotRegular) : systemReason(errno);
    }
    return std::nullopt;
  }
  if (!S_ISREG(opened.status.st_mode)) {
    if (why != nullptr) {
      *why = S_ISDIR(opened.status.st_mode) ? systemReason(EISDIR) : std::string(kNotRegular);
    }
    return std::nullopt;
  }
  // Reads of a regular file never block anyway; plain reads keep every reader's habits.
  int flags = ::fcntl(opened.fd.get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(opened.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  return opened;
}

}  // namespace pairwell::thumbnails
