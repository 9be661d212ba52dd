#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/file_location.h"
#include "base/stop_check.h"
#include "base/unique_fd.h"

namespace pairwell::photos {

// How a PendingFile is held until it is named.
enum class TemporaryName {
  // Without any name where the file system can (O_TMPFILE), else under a hidden one.
  whereNeeded,
  // Under a hidden name in any case, as on file systems without O_TMPFILE.
  always,
};

// A new file of a folder, written before it has its name and named only once it is whole and
// durable, without replacing anything: no name ever leads to a part of it, whatever happens in
// between (a failure, a cancel, a kill -9). Where the file system can, the file has no name at all
// until then, so a process that dies leaves nothing behind; elsewhere it is written under a hidden
// temporary name beside the others ".pairwell-XXXXXXXXXXXX", which it removes on every failure.
// One thread at a time may use it.
class PendingFile {
 public:
  // A new empty file in the open folder `folder` (at `folderPath`), meant to be called
  // `intendedName` there, with the usual mode of a new file. Failure texts name that path:
  // "无法写入 “<folder>/<name>”：磁盘空间不足". Throws Error when it cannot be made.
  PendingFile(int folder, FileLocation folderPath, std::string intendedName,
              TemporaryName temporary = TemporaryName::whereNeeded);
  // Removes the file unless it was named.
  ~PendingFile();

  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // The path failure texts name: the folder and the name the file is meant to get.
  FileLocation intendedPath() const { return folderPath_ / intendedName_; }
  // Names it is meant to get from now on, for failure texts (another took the first).
  void intendTo(std::string name) { intendedName_ = std::move(name); }
  // The number of bytes written so far.
  std::uint64_t size() const { return size_; }

  // Appends `bytes`. Throws Error naming the intended path.
  void write(std::string_view bytes);

  // Appends every byte of the open file `source` (named `sourcePath` in failure texts) from its
  // start, copied by the kernel where the two file systems allow it, in pieces of at most 1 MiB:
  // `stop` is asked between them (Cancelled is thrown when it says to stop) and `copied` hears the
  // size of each. Past the first few MiB, their way to the disk starts at once. Throws Error naming
  // the path it could not read or write.
  void copyFrom(int source, const FileLocation& sourcePath, const StopCheck& stop,
                const std::function<void(std::uint64_t)>& copied);

  // Gives the file the access and modification times `times` (as futimens takes them). A file
  // system that cannot keep them gets the file anyway.
  void setTimes(const struct timespec times[2]);

  // Sets every byte written off for the disk without waiting, so that a flush of this file, or of
  // another one of the same file system, finds them on their way.
  void startFlushing();
  // Makes the bytes durable (fdatasync). Throws Error naming the intended path.
  void flush();

  // Gives the file the name `name` in its folder unless an entry of that name exists, which is
  // never replaced; whether it did. Once named, the file stays where it is when this goes. Throws
  // Error naming the path for any other failure.
  bool nameAs(const std::string& name);
  bool named() const { return named_; }

  // The file's inode number, to tell it from another that took its name meanwhile.
  ino_t inode() const { return inode_; }

 private:
  [[noreturn]] void throwWriteFailure(int error) const;
  // Starts the `length` bytes just written on their way to the disk, when the file is big.
  void startWriteback(std::uint64_t length);

  int folder_;
  FileLocation folderPath_;
  std::string intendedName_;
  UniqueFd file_;
  // Empty when the file has no name until it is named.
  std::string hiddenName_;
  std::uint64_t size_ = 0;
  ino_t inode_ = 0;
  bool named_ = false;
};

}  // namespace pairwell::photos
