#include "library/store/copy_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/deep_path.h"
#include "base/descriptor_reads.h"
#include "base/error.h"

namespace pairwell::photos {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;
// How many bytes may be on their way to the disk before the oldest are waited for, and how
// many separate stretches (each holding a descriptor) at most.
constexpr std::uint64_t kWritebackWindow = std::uint64_t{192} << 20;
constexpr std::uint64_t kLongestStretch = std::uint64_t{16} << 20;
constexpr std::size_t kMostStretches = 128;
// How many bytes are started on their way between two requests to empty the disk's cache.
constexpr std::uint64_t kCacheFlushEvery = std::uint64_t{64} << 20;
constexpr auto kReportInterval = std::chrono::milliseconds(50);

// readAt with the offsets this file counts in.
std::optional<std::size_t> readAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
  return pairwell::readAt(fd, into, size, static_cast<std::int64_t>(offset));
}

bool writeAllAt(int fd, const char* bytes, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t put = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return true;
}

// Copies up to `size` bytes at `offset` from `from` into `to` at the same offset inside the
// kernel. The bytes copied, 0 at the end of `from`, or nothing when the kernel cannot copy
// between these two files (other file systems, or one without the call): the caller copies
// through its own buffer then. -1 with errno on failure.
std::optional<ssize_t> copyInKernel(int from, int to, std::size_t size, std::uint64_t offset) {
  while (true) {
    loff_t in = static_cast<loff_t>(offset);
    loff_t out = static_cast<loff_t>(offset);
    ssize_t copied = ::copy_file_range(from, &in, to, &out, size, 0);
    if (copied > 0) {
      return copied;
    }
    if (copied == 0) {
      // Some file systems answer 0 where they merely cannot copy; the end only counts when a
      // read finds it too.
      char probe;
      std::optional<std::size_t> got = readAt(from, &probe, 1, offset);
      return got == std::size_t{0} ? std::optional<ssize_t>(0) : std::nullopt;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF || errno == EPERM || errno == ETXTBSY) {
      return std::nullopt;
    }
    return -1;
  }
}

mode_t umaskFromProcStatus() {
  // Reading the umask through umask(2) would change it for a moment under other threads.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:")) {
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
  }
  return 022;
}

}  // namespace

mode_t newFileMode() {
  static const mode_t mode = 0666 & ~umaskFromProcStatus();
  return mode;
}

CopySession::CopySession(ProgressHandler progress, std::uint64_t totalBytes, StopCheck stop,
                         ThreadPool* workers, FileLocation destination)
    : progress_(std::move(progress)),
      total_(totalBytes),
      stop_(std::move(stop)),
      buffer_(2 * kPiece),
      flusher_(workers),
      destination_(std::move(destination)) {}

void CopySession::throwIfCancelled() const {
  if (stop_ && stop_()) {
    throw Cancelled();
  }
}

void CopySession::advance(std::uint64_t bytes) {
  done_ += bytes;
  report(false);
  throwIfCancelled();
}

void CopySession::skip(std::uint64_t bytes) {
  advance(bytes);
}

void CopySession::report(bool force) {
  if (!progress_) {
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (!force && now - lastReport_ < kReportInterval && done_ < total_) {
    return;
  }
  lastReport_ = now;
  progress_(Progress{ProgressStep::writing, std::min(done_, total_), total_});
}

StagedFile CopySession::copyInto(OpenSource& source, int folder, const std::string& name,
                                 ContentDigest& digest) {
  // Opened for reading too: the digest is read back from the copy, so it describes what the
  // library holds even when someone writes to the source meanwhile.
  UniqueFd to(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!to.valid()) {
    throwSystemError(errno, "无法在照片库" + inQuotes(destination_.native()) + "中创建文件");
  }
  // The kernel moves the bytes from page to page: a copy through this buffer costs several
  // times the processor time, which the digest needs for itself.
  bool inKernel = true;
  std::uint64_t size = 0;
  while (true) {
    std::size_t piece = 0;
    std::optional<ssize_t> copied;
    if (inKernel) {
      copied = copyInKernel(source.fd.get(), to.get(), kPiece, size);
      inKernel = copied.has_value();
    }
    if (copied) {
      if (*copied < 0) {
        throwSystemError(errno, "无法把" + inQuotes(source.location.native()) + "复制到照片库" +
                                    inQuotes(destination_.native()));
      }
      piece = static_cast<std::size_t>(*copied);
      if (piece > 0 && readAt(to.get(), buffer_.data(), piece, size) != piece) {
        throwSystemError(errno != 0 ? errno : EIO,
                         "无法读取" + inQuotes(source.location.native()) + "的副本");
      }
    } else {
      std::optional<std::size_t> got = readAt(source.fd.get(), buffer_.data(), kPiece, size);
      if (!got) {
        throwSystemError(errno, "无法读取" + inQuotes(source.location.native()));
      }
      piece = *got;
      if (!writeAllAt(to.get(), buffer_.data(), piece, size)) {
        throwSystemError(errno, "无法把" + inQuotes(source.location.native()) + "复制到照片库" +
                                    inQuotes(destination_.native()));
      }
    }
    if (piece == 0) {
      break;
    }
    digest.add(buffer_.data(), piece);
    startWriteback(to.get(), size, piece);
    size += piece;
    advance(piece);
  }
  const struct timespec times[2] = {source.status.st_atim, source.status.st_mtim};
  // The time only helps photo managers sort; a file system that refuses it still gets the copy.
  (void)::futimens(to.get(), times);
  struct stat copyStatus {};
  if (::fstat(to.get(), &copyStatus) != 0) {
    throwSystemError(errno, "无法读取" + inQuotes(source.location.native()) + "的副本");
  }
  if (::close(to.release()) != 0) {
    // close can report a late write error on some file systems; the copy is then not trusted.
    throwSystemError(errno, "无法把" + inQuotes(source.location.native()) + "的副本写入照片库" +
                                inQuotes(destination_.native()));
  }
  return {copyStatus.st_ino, size};
}

std::optional<StagedFile> CopySession::linkInto(OpenSource& source, int folder,
                                                const std::string& name, ContentDigest& digest) {
  const struct stat& status = source.status;
  struct stat folderStatus {};
  if (::fstat(folder, &folderStatus) != 0 || folderStatus.st_dev != status.st_dev ||
      status.st_uid != ::geteuid() || status.st_nlink != 1) {
    return std::nullopt;
  }
  // The name must lead to this very file without a symbolic link on its last step, so a link
  // placed in an archive can never bring someone else's file in.
  ParentAndName parent = openParentAtAnyDepth(source.location.native());
  struct stat named {};
  if (!parent.parent.valid() ||
      ::fstatat(parent.parent.get(), std::string(parent.name).c_str(), &named,
                AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(named.st_mode) || named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
    return std::nullopt;
  }
  std::string procPath = "/proc/self/fd/" + std::to_string(source.fd.get());
  if (::linkat(AT_FDCWD, procPath.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EXDEV || errno == EPERM || errno == EMLINK || errno == ENOENT) {
      return std::nullopt;
    }
    throwSystemError(errno, "无法把" + inQuotes(source.location.native()) + "放入照片库");
  }
  if (::fchmod(source.fd.get(), newFileMode()) != 0) {
    throwSystemError(errno, "无法设置" + inQuotes(source.location.native()) + "的权限");
  }
  // The bytes were written by the unpacking just before and may still be on their way; they
  // go out under the same window as copies do.
  std::uint64_t size = readPieces(source, [&](std::string_view piece, std::uint64_t offset) {
    digest.add(piece.data(), piece.size());
    startWriteback(source.fd.get(), offset, piece.size());
    advance(piece.size());
  });
  return StagedFile{status.st_ino, size};
}

std::uint64_t CopySession::digestOf(OpenSource& source, ContentDigest& digest,
                                    const std::function<void(std::string_view)>& alsoSee) {
  return readPieces(source, [&](std::string_view piece, std::uint64_t) {
    digest.add(piece.data(), piece.size());
    if (alsoSee) {
      alsoSee(piece);
    }
    throwIfCancelled();
  });
}

std::uint64_t CopySession::readPieces(
    OpenSource& source, const std::function<void(std::string_view, std::uint64_t)>& use) {
  std::uint64_t offset = 0;
  while (true) {
    std::optional<std::size_t> got = readAt(source.fd.get(), buffer_.data(), kPiece, offset);
    if (!got) {
      throwSystemError(errno, "无法读取" + inQuotes(source.location.native()));
    }
    if (*got == 0) {
      return offset;
    }
    use(std::string_view(buffer_.data(), *got), offset);
    offset += *got;
  }
}

bool CopySession::sameBytes(int one, int other) {
  char* first = buffer_.data();
  char* second = buffer_.data() + kPiece;
  for (std::uint64_t offset = 0;;) {
    std::optional<std::size_t> got = readAt(one, first, kPiece, offset);
    if (!got) {
      return false;
    }
    if (*got == 0) {
      // The first has ended: equal only if the other has too.
      return readAt(other, second, 1, offset) == std::size_t{0};
    }
    // The same amount from the other; less there means the files differ.
    if (readAt(other, second, *got, offset) != got || std::memcmp(first, second, *got) != 0) {
      return false;
    }
    offset += *got;
    throwIfCancelled();
  }
}

void CopySession::startWriteback(int fd, std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
  sinceCacheFlush_ += length;
  if (sinceCacheFlush_ >= kCacheFlushEvery && flusher_.flushSoon(fd)) {
    sinceCacheFlush_ = 0;
  }
  if (!outstanding_.empty()) {
    Outstanding& last = outstanding_.back();
    if (last.origin == fd && last.offset + last.length == offset &&
        last.length + length <= kLongestStretch) {
      last.length += length;
      outstandingBytes_ += length;
      return;
    }
  }
  if (outstanding_.size() >= kMostStretches) {
    // Many small files: their data is already on its way, and the final flush takes the rest.
    outstandingBytes_ -= outstanding_.front().length;
    outstanding_.pop_front();
  }
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (copy.valid()) {
    outstanding_.push_back({std::move(copy), fd, offset, length});
    outstandingBytes_ += length;
  }
  while (outstandingBytes_ > kWritebackWindow) {
    waitForOldest();
  }
}

void CopySession::waitForOldest() {
  Outstanding& oldest = outstanding_.front();
  (void)::sync_file_range(
      oldest.fd.get(), static_cast<off_t>(oldest.offset), static_cast<off_t>(oldest.length),
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  outstandingBytes_ -= oldest.length;
  outstanding_.pop_front();
}

void CopySession::finishWriteback() {
  while (!outstanding_.empty()) {
    waitForOldest();
    throwIfCancelled();
  }
  report(true);
}

}  // namespace pairwell::photos
