#include "library/store/pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <vector>

#include "base/cancellation.h"
#include "base/descriptor_reads.h"
#include "base/error.h"
#include "library/store/no_replace_rename.h"

namespace pairwell::photos {
namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;
// Past this size a file's bytes are started on their way to the disk as they are written.
constexpr std::uint64_t kWrittenBackFrom = std::uint64_t{8} << 20;

std::string hiddenTemporaryName() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string name = ".pairwell-";
  for (int i = 0; i < 12; ++i) {
    name += kDigits[random() % 16];
  }
  return name;
}

// Copies up to `size` bytes at `fromOffset` of `from` to `toOffset` of `to` inside the kernel.
// The bytes copied, or nothing at the end of `from`, when the kernel cannot copy between these two
// files, or when it failed: the caller copies the piece through its own buffer then, which finds
// the end and tells a failure to read from a failure to write.
std::optional<std::size_t> copyInKernel(int from, std::uint64_t fromOffset, int to,
                                        std::uint64_t toOffset, std::size_t size) {
  while (true) {
    loff_t in = static_cast<loff_t>(fromOffset);
    loff_t out = static_cast<loff_t>(toOffset);
    ssize_t copied = ::copy_file_range(from, &in, to, &out, size, 0);
    if (copied > 0) {
      return static_cast<std::size_t>(copied);
    }
    if (copied < 0 && errno == EINTR) {
      continue;
    }
    return std::nullopt;
  }
}

}  // namespace

PendingFile::PendingFile(int folder, FileLocation folderPath, std::string intendedName,
                         TemporaryName temporary)
    : folder_(folder), folderPath_(std::move(folderPath)), intendedName_(std::move(intendedName)) {
  if (temporary == TemporaryName::whereNeeded) {
    file_ = UniqueFd(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    // File systems without unnamed files say so in one of these ways; they get a hidden name.
    if (!file_.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throwWriteFailure(errno);
    }
  }
  while (!file_.valid()) {
    hiddenName_ = hiddenTemporaryName();
    file_ = UniqueFd(
        ::openat(folder_, hiddenName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file_.valid() && errno != EEXIST) {
      hiddenName_.clear();
      throwWriteFailure(errno);
    }
  }
  struct stat status {};
  if (::fstat(file_.get(), &status) != 0) {
    throwWriteFailure(errno);
  }
  inode_ = status.st_ino;
}

PendingFile::~PendingFile() {
  if (!named_ && !hiddenName_.empty()) {
    ::unlinkat(folder_, hiddenName_.c_str(), 0);
  }
}

void PendingFile::throwWriteFailure(int error) const {
  throwSystemError(error, "无法写入" + inQuotes(intendedPath().native()));
}

void PendingFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::pwrite(file_.get(), bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      throwWriteFailure(errno);
    }
    startWriteback(static_cast<std::uint64_t>(put));
    bytes.remove_prefix(static_cast<std::size_t>(put));
    size_ += static_cast<std::uint64_t>(put);
  }
}

void PendingFile::copyFrom(int source, const FileLocation& sourcePath, const StopCheck& stop,
                           const std::function<void(std::uint64_t)>& copied) {
  // The kernel moves the bytes from page to page; the buffer serves where it cannot.
  bool inKernel = true;
  std::vector<char> buffer;
  std::uint64_t offset = 0;
  while (true) {
    if (stop && stop()) {
      throw Cancelled();
    }
    std::optional<std::size_t> piece;
    if (inKernel) {
      piece = copyInKernel(source, offset, file_.get(), size_, kPiece);
      inKernel = piece.has_value();
    }
    if (!piece) {
      buffer.resize(kPiece);
      std::optional<std::size_t> got =
          readAt(source, buffer.data(), kPiece, static_cast<std::int64_t>(offset));
      if (!got) {
        throwSystemError(errno, "无法读取" + inQuotes(sourcePath.native()));
      }
      if (*got == 0) {
        return;
      }
      write(std::string_view(buffer.data(), *got));
      piece = *got;
    } else {
      startWriteback(*piece);
      size_ += *piece;
    }
    offset += *piece;
    if (copied) {
      copied(*piece);
    }
  }
}

void PendingFile::startWriteback(std::uint64_t length) {
  // A big file's bytes start on their way to the disk as they come, so its flush is short and a
  // cancel never waits behind it; small files go together when their batch is flushed, in fewer
  // and larger writes.
  if (size_ + length > kWrittenBackFrom) {
    (void)::sync_file_range(file_.get(), static_cast<off_t>(size_), static_cast<off_t>(length),
                            SYNC_FILE_RANGE_WRITE);
  }
}

void PendingFile::setTimes(const struct timespec times[2]) {
  // The times only help those who sort by them; a file system that refuses them still gets the
  // file.
  (void)::futimens(file_.get(), times);
}

void PendingFile::startFlushing() {
  // Only a head start: flush() waits, and sees any error.
  (void)::sync_file_range(file_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void PendingFile::flush() {
  if (::fdatasync(file_.get()) != 0) {
    throwWriteFailure(errno);
  }
}

bool PendingFile::nameAs(const std::string& name) {
  intendedName_ = name;
  if (hiddenName_.empty()) {
    // linkat fails with EEXIST rather than replace anything.
    std::string procPath = "/proc/self/fd/" + std::to_string(file_.get());
    int linked = ::linkat(AT_FDCWD, procPath.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) {
      // No /proc: the descriptor itself, which needs a privilege most users lack.
      linked = ::linkat(file_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH);
    }
    if (linked != 0) {
      if (errno == EEXIST) {
        return false;
      }
      throwWriteFailure(errno);
    }
  } else if (std::error_code error = renameNoReplace(folder_, hiddenName_, folder_, name)) {
    if (error == std::errc::file_exists) {
      return false;
    }
    throwWriteFailure(error.value());
  }
  named_ = true;
  return true;
}

}  // namespace pairwell::photos
