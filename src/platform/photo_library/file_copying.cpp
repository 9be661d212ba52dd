#include "platform/photo_library/file_copying.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "scan/unique_fd.h"

namespace pairwell::photos {
namespace {

[[noreturn]] void fail(int error, const std::string& message) {
  throw std::system_error(error, std::generic_category(), message);
}

std::string quoted(const FileLocation& location) {
  return "“" + location.native() + "”";
}

// Copies what is left of `from` into `to` through a buffer; false with errno set on failure.
bool copyThroughBuffer(int from, int to) {
  std::vector<char> buffer(1 << 20);
  while (true) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (got == 0) {
      return true;
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) {
          continue;
        }
        return false;
      }
      done += put;
    }
  }
}

// Copies all of `from` into `to`; false with errno set on failure.
bool copyContents(int from, int to) {
  while (true) {
    ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
    if (copied > 0) {
      continue;
    }
    if (copied == 0) {
      return true;
    }
    if (errno == EINTR) {
      continue;
    }
    // Where the kernel cannot copy between these two files it says so before moving any byte
    // or midway (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP ...); the file offsets tell where it stopped,
    // so the plain copy simply carries on from there.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == ETXTBSY || errno == EPERM) {
      return copyThroughBuffer(from, to);
    }
    return false;
  }
}

}  // namespace

FileIdentity copyFileInto(const FileLocation& source, int folder, const std::string& name) {
  // Non-blocking, so a FIFO named like a photo is refused below instead of waited on forever.
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!from.valid()) {
    fail(errno, "无法读取" + quoted(source));
  }
  struct stat sourceStatus {};
  if (::fstat(from.get(), &sourceStatus) != 0) {
    fail(errno, "无法读取" + quoted(source));
  }
  if (!S_ISREG(sourceStatus.st_mode)) {
    fail(S_ISDIR(sourceStatus.st_mode) ? EISDIR : EINVAL, "不是普通文件：" + quoted(source));
  }
  UniqueFd to(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!to.valid()) {
    fail(errno, "无法在照片库中创建文件");
  }
  if (!copyContents(from.get(), to.get())) {
    fail(errno, "无法复制" + quoted(source));
  }
  const struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
  // The time only helps photo managers sort; a file system that refuses it still gets the copy.
  (void)::futimens(to.get(), times);
  // Start writing the copy out now, so the disk works while the next file is copied; the caller
  // waits for all of it at once.
  (void)::sync_file_range(to.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  struct stat copyStatus {};
  if (::fstat(to.get(), &copyStatus) != 0) {
    fail(errno, "无法读取" + quoted(source) + "的副本");
  }
  if (::close(to.get()) != 0) {
    // close can report a late write error on some file systems; the copy is then not trusted.
    int error = errno;
    static_cast<void>(to.release());
    fail(error, "无法把" + quoted(source) + "的副本写入磁盘");
  }
  static_cast<void>(to.release());
  return {copyStatus.st_dev, copyStatus.st_ino};
}

}  // namespace pairwell::photos
