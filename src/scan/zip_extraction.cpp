#include "scan/zip_extraction.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "base/background_writer.h"
#include "base/deep_path.h"
#include "base/file_removal.h"
#include "base/unicode_text.h"
#include "base/unique_fd.h"
#include "scan/importer_error.h"
#include "scan/media_kind.h"

namespace pairwell {
namespace {

// libarchive reads the archive in blocks of this size; stored entries come back as pieces of
// these blocks without a copy.
constexpr std::size_t kReadBlockSize = 256 << 10;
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

struct ArchiveFile {
  UniqueFd descriptor;
  off_t size = 0;
  struct stat status {};
};

// Opens the archive at `zip` for reading; only a regular file is accepted, so nothing ever waits
// on a FIFO or reads a device without end.
ArchiveFile openArchiveFile(const FileLocation& zip) {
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
  return {std::move(file), status.st_size, status};
}

// Whether `file` is still the file that `surveyed` read.
bool isSurveyedFile(const ArchiveFile& file, const ArchiveSurvey& surveyed) {
  const struct stat& now = file.status;
  return now.st_dev == surveyed.device && now.st_ino == surveyed.inode &&
         now.st_size == surveyed.size && now.st_mtim.tv_sec == surveyed.modified.tv_sec &&
         now.st_mtim.tv_nsec == surveyed.modified.tv_nsec;
}

// The archive's bytes as one reader reads them: with pread(2) from a position of its own, so
// several readers can share the open file.
class ArchiveSource {
 public:
  explicit ArchiveSource(const ArchiveFile& file)
      : file_(file.descriptor.get()),
        size_(file.size),
        buffer_(std::make_unique<char[]>(kReadBlockSize)) {}

  static la_ssize_t read(archive* reader, void* source, const void** piece) {
    auto* self = static_cast<ArchiveSource*>(source);
    ssize_t count;
    do {
      count = ::pread(self->file_, self->buffer_.get(), kReadBlockSize, self->position_);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
      archive_set_error(reader, errno, "%s", systemMessage(errno).c_str());
      return ARCHIVE_FATAL;
    }
    self->position_ += count;
    *piece = self->buffer_.get();
    return count;
  }

  static la_int64_t seek(archive*, void* source, la_int64_t offset, int whence) {
    auto* self = static_cast<ArchiveSource*>(source);
    la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->position_ : self->size_;
    if (base + offset < 0) {
      return ARCHIVE_FATAL;
    }
    self->position_ = base + offset;
    return self->position_;
  }

 private:
  int file_;
  off_t size_;
  std::unique_ptr<char[]> buffer_;
  off_t position_ = 0;
};

// A reader of the ZIP format only over `source`, which it keeps. Names without the archive's UTF-8
// flag are decoded as CP437, as Windows and most unzip tools do.
struct Reader {
  explicit Reader(const ArchiveFile& file) : source(file), archive(archive_read_new()) {
    if (!archive) {
      fail(systemMessage(ENOMEM));
    }
    if (archive_read_support_format_zip_seekable(archive.get()) != ARCHIVE_OK ||
        archive_read_set_options(archive.get(), "zip:hdrcharset=CP437") != ARCHIVE_OK ||
        archive_read_set_callback_data(archive.get(), &source) != ARCHIVE_OK ||
        archive_read_set_read_callback(archive.get(), &ArchiveSource::read) != ARCHIVE_OK ||
        archive_read_set_seek_callback(archive.get(), &ArchiveSource::seek) != ARCHIVE_OK ||
        archive_read_open1(archive.get()) != ARCHIVE_OK) {
      failWithLibraryError(archive.get());
    }
  }

  ArchiveSource source;
  ArchiveReader archive;
};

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

// Reads every entry header of `file`. Fails at once on an encrypted entry, a file without a
// declared size or a name that leads outside.
ArchiveSurvey surveyOf(const FileLocation& zip, const ArchiveFile& file) {
  ArchiveSurvey result;
  result.zip = zip;
  result.device = file.status.st_dev;
  result.inode = file.status.st_ino;
  result.size = file.status.st_size;
  result.modified = file.status.st_mtim;
  Reader opened(file);
  archive* reader = opened.archive.get();
  std::unordered_set<std::string> paths;
  while (archive_entry* entry = nextEntry(reader)) {
    ++result.entries;
    if (archive_entry_is_encrypted(entry)) {
      fail("条目已加密，无法解压：" + entryName(entry));
    }
    std::vector<std::string> components = componentsOf(entryName(entry));
    if (!isRegularFile(entry)) {
      continue;
    }
    if (!paths.insert(joined(components, components.size())).second) {
      result.repeatedNames = true;
    }
    if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0) {
      fail("条目没有声明大小：" + entryName(entry));
    }
    auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
    if (size > std::numeric_limits<std::uint64_t>::max() - result.declaredBytes) {
      fail("条目声明的大小超出范围：" + entryName(entry));
    }
    result.declaredBytes += size;
  }
  return result;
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

// What the unpackers of one archive share: which entries are taken, the bytes written by all.
struct SharedUnpacking {
  explicit SharedUnpacking(std::size_t entries) : taken(entries) {}
  std::vector<std::atomic<bool>> taken;
  std::atomic<std::uint64_t> bytesWritten{0};
  // Set when one unpacker failed or stopped, so the others stop too.
  std::atomic<bool> stop{false};
};

// Thrown inside an unpacker that stops because another one failed.
struct StoppedByAnother {};

// Unpacks the entries of `reader` that no other unpacker has taken below the open folder
// `destination`. Reading, checking and searching happen on the calling thread while a
// BackgroundWriter writes, so a large entry keeps two cores busy too.
class Unpacker {
 public:
  Unpacker(ThreadPool& workers, archive* reader, const LockedFolder& destination,
           SharedUnpacking& shared, const BytesWritten& written, const Cancellation* cancellation)
      : reader_(reader),
        destination_(destination),
        shared_(shared),
        folders_(destination.descriptor()),
        writer_(workers),
        written_(written),
        cancellation_(cancellation) {}

  void unpackAll(UnpackedArchive& result) {
    for (std::size_t index = 0; archive_entry* entry = nextEntry(reader_); ++index) {
      throwIfStopped();
      if (index < shared_.taken.size() && shared_.taken[index].exchange(true)) {
        continue;
      }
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
    throwIfRequested(cancellation_);
    if (shared_.stop) {
      throw StoppedByAnother();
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
      std::uint64_t writtenByAll = shared_.bytesWritten += size;
      if (written_) {
        written_(writtenByAll);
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
  SharedUnpacking& shared_;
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

ZipExtractor::ZipExtractor(ThreadPool& workers, FileLocation temporaryBase)
    : workers_(workers), temporaryBase_(standardized(std::move(temporaryBase))) {}

ArchiveSurvey ZipExtractor::survey(const FileLocation& zip) const {
  Utf8NamesOnThisThread names;
  return surveyOf(zip, openArchiveFile(zip));
}

namespace {

// Unpacks the entries of `file` into `destination` on this thread and, when the archive has
// several entries and the machine several cores, on a worker at the same time: each takes the
// next entry nobody has taken, so two cores share the work of checking and writing.
void unpackEntries(ThreadPool& workers, const ArchiveFile& file, const ArchiveSurvey& surveyed,
                   UnpackedArchive& result, const BytesWritten& written,
                   const Cancellation* cancellation) {
  SharedUnpacking shared(surveyed.entries);
  // Both unpackers report, one at a time and never going back.
  std::mutex reporting;
  std::uint64_t reported = 0;
  BytesWritten report;
  if (written) {
    report = [&](std::uint64_t bytes) {
      std::lock_guard lock(reporting);
      if (bytes > reported) {
        reported = bytes;
        written(bytes);
      }
    };
  }
  auto unpack = [&](UnpackedArchive& into) {
    Utf8NamesOnThisThread names;
    try {
      Reader reader(file);
      Unpacker(workers, reader.archive.get(), *result.folder, shared, report, cancellation)
          .unpackAll(into);
    } catch (const StoppedByAnother&) {
    } catch (...) {
      shared.stop = true;
      throw;
    }
  };
  UnpackedArchive helperPart;
  std::shared_ptr<ThreadPool::Job> helper;
  if (surveyed.entries >= 2 && !surveyed.repeatedNames && ThreadPool::parallelism() > 1) {
    helper = workers.submit([&] { unpack(helperPart); });
  }
  std::exception_ptr failure;
  try {
    unpack(result);
  } catch (...) {
    failure = std::current_exception();
  }
  if (helper) {
    try {
      // Run here when no worker took it up: it then finds every entry taken.
      helper->wait();
    } catch (...) {
      if (!failure) {
        failure = std::current_exception();
      }
    }
    // The helper's last bytes may have landed after the last report.
    if (report) {
      report(shared.bytesWritten);
    }
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
  throwIfRequested(cancellation);
  result.identifiers.merge(helperPart.identifiers);
  result.bytesWritten = shared.bytesWritten;
}

}  // namespace

UnpackedArchive ZipExtractor::extract(const FileLocation& zip, const BytesWritten& written,
                                      const Cancellation* cancellation) const {
  return extract(survey(zip), written, cancellation);
}

UnpackedArchive ZipExtractor::extract(const ArchiveSurvey& survey, const BytesWritten& written,
                                      const Cancellation* cancellation) const {
  Utf8NamesOnThisThread names;
  ArchiveFile file = openArchiveFile(survey.zip);
  // An archive replaced since its headers were read is read again: what is unpacked is always
  // what was checked.
  ArchiveSurvey surveyed = isSurveyedFile(file, survey) ? survey : surveyOf(survey.zip, file);

  ExtractionRoot root(temporaryBase_);
  removeAbandonedFolders(root, cancellation);
  UnpackedArchive result;
  result.folder = newLockedFolder(root);
  try {
    checkFreeSpace(result.folder->descriptor(), surveyed.declaredBytes);
    unpackEntries(workers_, file, surveyed, result, written, cancellation);
    return result;
  } catch (...) {
    removeItemIgnoringFailure(root.descriptor(), lastPathComponent(result.folder->path()));
    throw;
  }
}

}  // namespace pairwell
