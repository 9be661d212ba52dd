#include "scan/zip_extraction.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "scan/background_writer.h"
#include "scan/deep_path.h"
#include "scan/file_removal.h"
#include "scan/importer_error.h"
#include "scan/media_kind.h"
#include "scan/unicode_text.h"
#include "scan/unique_fd.h"

namespace pairwell {
namespace {

// libarchive reads the archive in blocks of this size; stored entries come back as pieces of
// these blocks without a copy.
constexpr std::size_t kReadBlockSize = 1 << 20;
// The longest reason an unzipFailed text carries, in characters.
constexpr std::size_t kLongestReason = 500;

struct ArchiveFree {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

std::string systemMessage(int error) {
  return std::generic_category().message(error);
}

// `text` as one line of at most kLongestReason characters: control characters become spaces.
std::string oneLineReason(std::string_view text) {
  std::string line;
  line.reserve(std::min(text.size(), kLongestReason * 4));
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    bool startsCharacter = (byte & 0xC0) != 0x80;
    if (startsCharacter && ++characters > kLongestReason) {
      // Room for the ellipsis in place of the last character kept.
      std::size_t cut = line.size();
      while (cut > 0 && (static_cast<unsigned char>(line[cut - 1]) & 0xC0) == 0x80) {
        --cut;
      }
      line.resize(cut > 0 ? cut - 1 : 0);
      return line + "…";
    }
    line += (byte < 0x20 || byte == 0x7F) ? ' ' : text[i];
  }
  return line;
}

[[noreturn]] void fail(std::string_view reason) {
  throw ImporterError::unzipFailed(oneLineReason(trimmedWhitespaceAndNewlines(reason)));
}

// Fails with libarchive's own message, after the name of the entry it concerns when there is one.
[[noreturn]] void failWithLibraryError(archive* reader, const std::string& entryName = {}) {
  const char* message = archive_error_string(reader);
  std::string reason = message != nullptr && *message != '\0' ? message : "未知错误";
  fail(entryName.empty() ? reason : entryName + "：" + reason);
}

// Entry names are decoded into the thread's LC_CTYPE: UTF-8 for the time the archive is read,
// whatever the user's locale is, so every name reads the same for every user.
class Utf8NamesOnThisThread {
 public:
  Utf8NamesOnThisThread() {
    static locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) {
      previous_ = ::uselocale(utf8);
    }
  }
  ~Utf8NamesOnThisThread() {
    if (previous_ != static_cast<locale_t>(0)) {
      ::uselocale(previous_);
    }
  }
  Utf8NamesOnThisThread(const Utf8NamesOnThisThread&) = delete;
  Utf8NamesOnThisThread& operator=(const Utf8NamesOnThisThread&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

// Opens the archive at `zip` for reading; only a regular file is accepted, so nothing ever waits
// on a FIFO or reads a device without end.
UniqueFd openArchiveFile(const FileLocation& zip) {
  std::string name = lastPathComponent(zip);
  UniqueFd file = openAtAnyDepth(zip.native(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (!file.valid()) {
    fail(name + "：" + systemMessage(errno));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    fail(name + "：" + systemMessage(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    fail(name + "：不是普通文件");
  }
  return file;
}

// A reader of the ZIP format only, from the start of `file`. Names without the archive's UTF-8
// flag are decoded as CP437, as Windows and most unzip tools do.
ArchiveReader openReader(int file) {
  if (::lseek(file, 0, SEEK_SET) != 0) {
    fail(systemMessage(errno));
  }
  ArchiveReader reader(archive_read_new());
  if (!reader) {
    fail(systemMessage(ENOMEM));
  }
  if (archive_read_support_format_zip_seekable(reader.get()) != ARCHIVE_OK ||
      archive_read_set_options(reader.get(), "zip:hdrcharset=CP437") != ARCHIVE_OK ||
      archive_read_open_fd(reader.get(), file, kReadBlockSize) != ARCHIVE_OK) {
    failWithLibraryError(reader.get());
  }
  return reader;
}

// The next entry, or null at the end of the archive.
archive_entry* nextEntry(archive* reader) {
  archive_entry* entry = nullptr;
  int status = archive_read_next_header(reader, &entry);
  if (status == ARCHIVE_EOF) {
    return nullptr;
  }
  if (status < ARCHIVE_WARN || archive_entry_pathname(entry) == nullptr) {
    failWithLibraryError(reader);
  }
  return entry;
}

std::string entryName(archive_entry* entry) {
  return archive_entry_pathname(entry);
}

bool isRegularFile(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
}

// Reads every entry header: the sizes the files declare, added up. Fails at once on an encrypted
// entry or a file without a declared size.
std::uint64_t declaredBytes(archive* reader) {
  std::uint64_t total = 0;
  while (archive_entry* entry = nextEntry(reader)) {
    if (archive_entry_is_encrypted(entry)) {
      fail("条目已加密，无法解压：" + entryName(entry));
    }
    if (!isRegularFile(entry)) {
      continue;
    }
    if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0) {
      fail("条目没有声明大小：" + entryName(entry));
    }
    auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
    if (size > std::numeric_limits<std::uint64_t>::max() - total) {
      fail("条目声明的大小超出范围：" + entryName(entry));
    }
    total += size;
  }
  return total;
}

// The components of an entry's name below the destination: empty and "." components dropped, a
// leading "/" ignored. A ".." component would lead outside, so the archive is refused.
std::vector<std::string> componentsOf(const std::string& name) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = std::min(name.find('/', start), name.size());
    std::string component = name.substr(start, end - start);
    if (component == "..") {
      fail("条目指向解压文件夹之外：" + name);
    }
    if (!component.empty() && component != ".") {
      components.push_back(std::move(component));
    }
    start = end + 1;
  }
  return components;
}

std::string joined(const std::vector<std::string>& components, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      path += '/';
    }
    path += components[i];
  }
  return path;
}

// Makes and opens folders below the destination, one component at a time relative to the folder
// above it, so any depth works and no link is ever followed. Remembers the last folder reached,
// since an archive's entries usually come folder by folder.
class FolderMaker {
 public:
  explicit FolderMaker(int destination) : destination_(destination) {}

  // The folder made of the first `count` components; fails the archive when it cannot be made.
  int folderOf(const std::vector<std::string>& components, std::size_t count) {
    std::string relative = joined(components, count);
    if (count == 0) {
      return destination_;
    }
    if (last_.valid() && relative == lastRelative_) {
      return last_.get();
    }
    UniqueFd current;
    int at = destination_;
    for (std::size_t i = 0; i < count; ++i) {
      const char* name = components[i].c_str();
      if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
        fail("无法创建文件夹“" + joined(components, i + 1) + "”：" + systemMessage(errno));
      }
      UniqueFd next(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) {
        fail("无法创建文件夹“" + joined(components, i + 1) + "”：" + systemMessage(errno));
      }
      current = std::move(next);
      at = current.get();
    }
    last_ = std::move(current);
    lastRelative_ = std::move(relative);
    return last_.get();
  }

 private:
  int destination_;
  UniqueFd last_;
  std::string lastRelative_;
};

// Unpacks every entry of `reader` below the open folder `destination`. Reading, checking and
// searching happen on the calling thread while a BackgroundWriter writes, so two cores share the
// work.
class Unpacker {
 public:
  Unpacker(archive* reader, const LockedFolder& destination, const BytesWritten& written,
           const Cancellation* cancellation)
      : reader_(reader),
        destination_(destination),
        folders_(destination.descriptor()),
        written_(written),
        cancellation_(cancellation) {}

  void unpackAll(UnpackedArchive& result) {
    while (archive_entry* entry = nextEntry(reader_)) {
      throwIfStopped();
      std::string name = entryName(entry);
      std::vector<std::string> components = componentsOf(name);
      if (components.empty()) {
        continue;
      }
      switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
          folders_.folderOf(components, components.size());
          break;
        case AE_IFREG:
          if (isRegularFile(entry)) {
            unpackFile(entry, name, components, result);
          }
          break;
        default:
          // Links, devices and the like are not created.
          break;
      }
    }
    if (std::string failure = writer_.finish(); !failure.empty()) {
      fail(failure);
    }
  }

 private:
  void throwIfStopped() const {
    if (cancellation_ != nullptr) {
      cancellation_->throwIfRequested();
    }
  }

  void unpackFile(archive_entry* entry, const std::string& name,
                  const std::vector<std::string>& components, UnpackedArchive& result) {
    if (archive_entry_is_encrypted(entry)) {
      fail("条目已加密，无法解压：" + name);
    }
    auto declared = static_cast<std::uint64_t>(archive_entry_size(entry));
    int folder = folders_.folderOf(components, components.size() - 1);
    UniqueFd file(::openat(folder, components.back().c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid()) {
      fail("无法写入“" + name + "”：" + systemMessage(errno));
    }
    writer_.startFile(std::move(file), name);
    bool media = mediaKindOfName(components.back()) != MediaKind::none;
    IdentifierSearch search;
    std::uint64_t writtenHere = 0;
    while (true) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      int status = archive_read_data_block(reader_, &block, &size, &offset);
      if (status == ARCHIVE_EOF) {
        break;
      }
      if (status != ARCHIVE_OK) {
        failWithLibraryError(reader_, name);
      }
      if (static_cast<std::uint64_t>(offset) != writtenHere) {
        fail("条目的数据不连续：" + name);
      }
      if (size > declared - writtenHere) {
        fail("条目比它声明的大小更大：" + name);
      }
      std::string_view bytes(static_cast<const char*>(block), size);
      writer_.write(bytes);
      if (media) {
        search.feed(bytes);
      }
      writtenHere += size;
      result.bytesWritten += size;
      if (written_) {
        written_(result.bytesWritten);
      }
      throwIfStopped();
      if (std::string failure = writer_.failure(); !failure.empty()) {
        fail(failure);
      }
    }
    if (writtenHere != declared) {
      fail("条目比它声明的大小更小：" + name);
    }
    if (media) {
      std::string path = destination_.path().native() + "/" + joined(components, components.size());
      result.identifiers[standardizedPath(path)] = search.result();
    }
  }

  archive* reader_;
  const LockedFolder& destination_;
  FolderMaker folders_;
  BackgroundWriter writer_;
  const BytesWritten& written_;
  const Cancellation* cancellation_;
};

void checkFreeSpace(int folder, std::uint64_t needed) {
  struct statvfs space {};
  if (::fstatvfs(folder, &space) != 0) {
    return;
  }
  std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  if (needed > available) {
    fail("临时文件夹的剩余空间不够：需要 " + std::to_string(needed) + " 字节，只有 " +
         std::to_string(available) + " 字节");
  }
}

}  // namespace

ZipExtractor::ZipExtractor() : ZipExtractor(temporaryDirectory()) {}

ZipExtractor::ZipExtractor(FileLocation temporaryBase)
    : temporaryBase_(standardized(std::move(temporaryBase))) {}

std::uint64_t ZipExtractor::declaredSize(const FileLocation& zip) const noexcept {
  try {
    Utf8NamesOnThisThread names;
    UniqueFd file = openArchiveFile(zip);
    ArchiveReader reader = openReader(file.get());
    return declaredBytes(reader.get());
  } catch (...) {
    return 0;
  }
}

UnpackedArchive ZipExtractor::extract(const FileLocation& zip, const BytesWritten& written,
                                      const Cancellation* cancellation) const {
  Utf8NamesOnThisThread names;
  UniqueFd file = openArchiveFile(zip);
  // Every header is read before anything is written: an archive that is not ZIP, or that holds
  // an encrypted entry, fails at once and leaves nothing behind.
  std::uint64_t declared = declaredBytes(openReader(file.get()).get());

  ExtractionRoot root(temporaryBase_);
  removeAbandonedFolders(root, cancellation);
  UnpackedArchive result;
  result.folder = newLockedFolder(root);
  try {
    checkFreeSpace(result.folder->descriptor(), declared);
    ArchiveReader reader = openReader(file.get());
    Unpacker(reader.get(), *result.folder, written, cancellation).unpackAll(result);
    return result;
  } catch (...) {
    removeItemIgnoringFailure(root.descriptor(), lastPathComponent(result.folder->path()));
    throw;
  }
}

}  // namespace pairwell
