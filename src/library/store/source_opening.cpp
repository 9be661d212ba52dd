#include "library/store/source_opening.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/deep_path.h"
#include "base/error.h"

namespace pairwell::photos {
namespace {

constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

[[noreturn]] void throwSwappedForLink(const std::string& source) {
  throw Error("文件" + inQuotes(source) +
                  "在扫描之后被换成了指向别处的链接，为安全起见导入已停止，照片库没有改动。",
              ELOOP);
}

// Checks what `opened` is and makes it ready to be read from its start.
void finishOpening(OpenSource& opened) {
  if (::fstat(opened.fd.get(), &opened.status) != 0) {
    throwSystemError(errno, "无法读取" + inQuotes(opened.location.native()));
  }
  if (!S_ISREG(opened.status.st_mode)) {
    throwSystemError(S_ISDIR(opened.status.st_mode) ? EISDIR : EINVAL,
                     "不是普通文件：" + inQuotes(opened.location.native()));
  }
  // Plain reads from here on; the file is read from its start.
  int flags = ::fcntl(opened.fd.get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(opened.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  (void)::posix_fadvise(opened.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Whether the entry `name` of the open folder `folder` is a symbolic link.
bool isLink(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode);
}

}  // namespace

OpenSource openSource(const FileLocation& source) {
  OpenSource opened;
  opened.location = source;
  // Non-blocking, so a FIFO named like a photo is refused below instead of waited on forever.
  opened.fd = openAtAnyDepth(source.native(), kFileFlags);
  if (!opened.fd.valid()) {
    throwSystemError(errno, "无法读取" + inQuotes(source.native()));
  }
  finishOpening(opened);
  return opened;
}

OpenSource SourceOpener::open(const std::string& source, const std::string& listedBelow) {
  std::string below = standardizedPath(listedBelow);
  std::string path = standardizedPath(source);
  if (below.empty() || path.size() <= below.size() + 1 || !path.starts_with(below) ||
      path[below.size()] != '/') {
    return openSource(source);
  }
  std::size_t slash = path.rfind('/');
  std::string name = path.substr(slash + 1);
  int folder = folderOf(below, path.substr(0, slash), source);
  OpenSource opened;
  opened.location = source;
  opened.fd = UniqueFd(::openat(folder, name.c_str(), kFileFlags | O_NOFOLLOW));
  if (!opened.fd.valid()) {
    int error = errno;
    if (error == ELOOP && isLink(folder, name)) {
      throwSwappedForLink(source);
    }
    throwSystemError(error, "无法读取" + inQuotes(source));
  }
  finishOpening(opened);
  return opened;
}

OpenSource SourceOpener::reopen(const std::string& source, const std::string& listedBelow,
                                const struct stat& first) {
  OpenSource opened = open(source, listedBelow);
  if (opened.status.st_dev != first.st_dev || opened.status.st_ino != first.st_ino) {
    throw Error(
        "文件" + inQuotes(source) + "在导入期间被换成了另一个文件，导入已停止，照片库没有改动。",
        ESTALE);
  }
  return opened;
}

int SourceOpener::folderOf(const std::string& listedBelow, const std::string& folderPath,
                           const std::string& source) {
  if (folder_.valid() && folderPath == folderPath_) {
    return folder_.get();
  }
  folder_.reset();
  folderPath_.clear();
  // The walked folder as the user named it (it may be reached through a link); below it,
  // nothing that is a link now was one when it was listed.
  UniqueFd current = openAtAnyDepth(listedBelow, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!current.valid()) {
    throwSystemError(errno, "无法读取" + inQuotes(source));
  }
  std::string_view rest = std::string_view(folderPath).substr(listedBelow.size());
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the slash
    std::size_t end = rest.find('/');
    std::string component(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    UniqueFd next(
        ::openat(current.get(), component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      int error = errno;
      if ((error == ENOTDIR || error == ELOOP) && isLink(current.get(), component)) {
        throwSwappedForLink(source);
      }
      throwSystemError(error, "无法读取" + inQuotes(source));
    }
    current = std::move(next);
  }
  folder_ = std::move(current);
  folderPath_ = folderPath;
  return folder_.get();
}

}  // namespace pairwell::photos
