#include "scan/zip_extraction.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/background_writer.h"
#include "base/deep_path.h"
#include "base/error.h"
#include "base/file_removal.h"
#include "base/stem_names.h"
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

// Entry names carrying the UTF-8 flag are converted by libarchive into the thread's LC_CTYPE: it
// is UTF-8 for the time the archive is read, whatever the user's locale is, so they come out as
// they are. Names without the flag come out as their bytes, since no header charset is set.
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
  FileLocation location;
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
    fail("无法打开" + inQuotes(name) + "：" + systemReason(errno));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    fail("无法读取" + inQuotes(name) + "：" + systemReason(errno));
  }
  if (!S_ISREG(status.st_mode)) {
    fail(name + "：不是普通文件");
  }
  return {zip, std::move(file), status.st_size, status};
}

// Whether `file` is still the file that `surveyed` read.
bool isSurveyedFile(const ArchiveFile& file, const ArchiveSurvey& surveyed) {
  const struct stat& now = file.status;
  return now.st_dev == surveyed.device && now.st_ino == surveyed.inode &&
         now.st_size == surveyed.size && now.st_mtim.tv_sec == surveyed.modified.tv_sec &&
         now.st_mtim.tv_nsec == surveyed.modified.tv_nsec;
}

// Up to `count` bytes of `file` from `offset`; fewer at its end or when it cannot be read.
std::string bytesAt(const ArchiveFile& file, off_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  ssize_t got;
  do {
    got = ::pread(file.descriptor.get(), bytes.data(), count, offset);
  } while (got < 0 && errno == EINTR);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

std::uint16_t little16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// What the end of a ZIP file says about itself, when libarchive could not open it.
enum class ZipEnd { none, whole, laterDisk };

// Looks for the end-of-central-directory record in the last 64 KiB (its comment's longest) of
// `file`: a record that names a disk other than the first belongs to the last part of an archive
// split over several files.
ZipEnd zipEndOf(const ArchiveFile& file) {
  constexpr std::size_t kRecord = 22;
  std::size_t tail = static_cast<std::size_t>(std::min<off_t>(file.size, 0xFFFF + kRecord));
  std::string bytes = bytesAt(file, file.size - static_cast<off_t>(tail), tail);
  for (std::size_t at = bytes.size() >= kRecord ? bytes.size() - kRecord + 1 : 0; at-- > 0;) {
    if (bytes.compare(at, 4, "PK\x05\x06") == 0) {
      bool laterDisk = little16(bytes, at + 4) != 0 || little16(bytes, at + 6) != 0;
      return laterDisk ? ZipEnd::laterDisk : ZipEnd::whole;
    }
  }
  return ZipEnd::none;
}

// The name the parts of a split archive share, when `name` ends in ".zip" or ".z" and digits, the
// names `zip -s` gives them; empty otherwise.
std::string splitStemOf(const std::string& name) {
  if (!isZipArchive(name) && !isSplitZipPartName(name)) {
    return {};
  }
  return std::string(baseNameOf(name));
}

// Whether `file` is one part of an archive split over several files: the first part starts with
// the spanning signature, the last part's end record names a later disk, and every part has the
// first one, NAME.z01, beside it.
bool isSplitArchivePart(const ArchiveFile& file, ZipEnd end) {
  if (bytesAt(file, 0, 4) == "PK\x07\x08" || end == ZipEnd::laterDisk) {
    return true;
  }
  std::string stem = splitStemOf(lastPathComponent(file.location));
  if (stem.empty()) {
    return false;
  }
  for (const char* first : {".z01", ".Z01"}) {
    struct stat status {};
    if (::stat((file.location.parent_path() / (stem + first)).c_str(), &status) == 0) {
      return true;
    }
  }
  return false;
}

// `word` as a shell reads it: in single quotes unless it is plain.
std::string shellWord(const std::string& word) {
  bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || (c >= '0' && c <= '9') ||
           (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("._-+,@%/").find(c) != std::string_view::npos;
  });
  if (plain) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Why libarchive could not open `file` as a ZIP archive: one part of a split archive, a damaged
// ZIP file, or no ZIP file at all.
[[noreturn]] void failToOpen(const ArchiveFile& file) {
  ZipEnd end = zipEndOf(file);
  if (isSplitArchivePart(file, end)) {
    std::string name = lastPathComponent(file.location);
    std::string stem = splitStemOf(name);
    if (stem.empty()) {
      stem = baseNameOf(name);
    }
    fail(inQuotes(name) + "是分卷压缩包的一部分，须先把各分卷合并成一个文件再导入：例如 zip -s 0 " +
         shellWord(stem + ".zip") + " --out " + shellWord(stem + "-合并.zip"));
  }
  if (end == ZipEnd::whole || bytesAt(file, 0, 4) == "PK\x03\x04") {
    fail("ZIP 文件已损坏，找不到完整的目录");
  }
  fail("不是 ZIP 文件");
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
      self->readError_ = errno;
      archive_set_error(reader, errno, "%s", systemReason(errno).c_str());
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

  // The errno of the last failed read of the file, or 0.
  int readError() const { return readError_; }

 private:
  int file_;
  off_t size_;
  std::unique_ptr<char[]> buffer_;
  off_t position_ = 0;
  int readError_ = 0;
};

// The name of ZIP's compression method `method`, where one is known.
const char* compressionMethodName(int method) {
  switch (method) {
    case 1:
      return "Shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduce";
    case 6:
      return "Implode";
    case 9:
      return "Deflate64";
    case 10:
      return "PKWARE DCL Implode";
    case 12:
      return "BZIP2";
    case 14:
      return "LZMA";
    case 18:
      return "IBM TERSE";
    case 19:
      return "IBM LZ77";
    case 20:
    case 93:
      return "Zstandard";
    case 95:
      return "XZ";
    case 96:
      return "JPEG";
    case 97:
      return "WavPack";
    case 98:
      return "PPMd";
    default:
      return nullptr;
  }
}

// The compression method libarchive's `message` says it cannot unpack, if it says so. It writes
// "Unsupported ZIP compression method (9: deflation-64-bit)" and, for a link, words in between.
std::optional<int> unsupportedMethodIn(std::string_view message) {
  if (!message.starts_with("Unsupported ZIP compression method")) {
    return std::nullopt;
  }
  std::size_t open = message.rfind('(');
  if (open == std::string_view::npos) {
    return std::nullopt;
  }
  int method = 0;
  const char* first = message.data() + open + 1;
  auto [last, error] = std::from_chars(first, message.data() + message.size(), method);
  if (error != std::errc() || last == first || *last != ':') {
    return std::nullopt;
  }
  return method;
}

// What a damaged entry's `message` from libarchive says went wrong, as a clause to add to
// "已损坏"; empty when it says nothing more.
std::string damageIn(std::string_view message) {
  if (message.find("CRC") != std::string_view::npos) {
    return "，校验和不符";
  }
  if (message.find("wrong size") != std::string_view::npos ||
      message.find("Inconsistent") != std::string_view::npos) {
    return "，大小与声明的不符";
  }
  if (message.find("Truncated") != std::string_view::npos) {
    return "，数据不完整";
  }
  if (message.find("decompression failed") != std::string_view::npos ||
      message.find("decompression error") != std::string_view::npos) {
    return "，压缩的数据有误";
  }
  return {};
}

// A reader of the ZIP format only over `file`, with its own position in it.
struct Reader {
  // How the names of entries without the UTF-8 flag come out.
  enum class UnmarkedNames {
    asBytes,
    // Taken as Latin-1, and any Unicode path field applied whatever its checksum: only a name
    // marked as UTF-8 reads the same as with `asBytes`.
    asLatin1,
  };

  explicit Reader(const ArchiveFile& file, UnmarkedNames names = UnmarkedNames::asBytes)
      : zipName(lastPathComponent(file.location)), source(file), archive(archive_read_new()) {
    if (!archive) {
      fail(systemReason(ENOMEM));
    }
    if (archive_read_support_format_zip_seekable(archive.get()) != ARCHIVE_OK ||
        (names == UnmarkedNames::asLatin1 &&
         archive_read_set_options(archive.get(), "zip:hdrcharset=ISO-8859-1,zip:ignorecrc32") !=
             ARCHIVE_OK) ||
        archive_read_set_callback_data(archive.get(), &source) != ARCHIVE_OK ||
        archive_read_set_read_callback(archive.get(), &ArchiveSource::read) != ARCHIVE_OK ||
        archive_read_set_seek_callback(archive.get(), &ArchiveSource::seek) != ARCHIVE_OK) {
      failReading();
    }
    if (archive_read_open1(archive.get()) != ARCHIVE_OK) {
      if (source.readError() == 0 && archive_errno(archive.get()) != ENOMEM) {
        failToOpen(file);
      }
      failReading();
    }
  }

  // Fails with why reading stopped, naming `entryName` when it concerns an entry: a read of the
  // file that failed, memory, a compression method that cannot be unpacked here, or damage.
  [[noreturn]] void failReading(const std::string& entryName = {}) const {
    if (source.readError() != 0) {
      fail("无法读取" + inQuotes(zipName) + "：" + systemReason(source.readError()));
    }
    if (archive_errno(archive.get()) == ENOMEM) {
      fail(systemReason(ENOMEM));
    }
    const char* text = archive_error_string(archive.get());
    std::string_view message = text != nullptr ? text : "";
    if (std::optional<int> method = unsupportedMethodIn(message)) {
      const char* name = compressionMethodName(*method);
      fail("条目使用了不支持的压缩方法" + std::string(name != nullptr ? " " : "") +
           (name != nullptr ? name : "") + "（编号 " + std::to_string(*method) +
           "），请先用 unzip 或 7z 解压后再导入：" + entryName);
    }
    if (entryName.empty()) {
      fail("ZIP 文件已损坏" + damageIn(message));
    }
    fail("条目已损坏" + damageIn(message) + "：" + entryName);
  }

  std::string zipName;
  ArchiveSource source;
  ArchiveReader archive;
};

// The next entry, or null at the end of the archive.
archive_entry* nextEntry(const Reader& reader) {
  archive_entry* entry = nullptr;
  int status = archive_read_next_header(reader.archive.get(), &entry);
  if (status == ARCHIVE_EOF) {
    return nullptr;
  }
  if (status < ARCHIVE_WARN) {
    reader.failReading();
  }
  if (archive_entry_pathname(entry) == nullptr) {
    // Only a name that carries the UTF-8 flag is converted, and only one that is no UTF-8 fails.
    fail("ZIP 文件已损坏，有条目的名称标明是 UTF-8，却不是有效的 UTF-8");
  }
  return entry;
}

bool isRegularFile(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
}

// Reads the names of an archive's entries as its survey chose.
class EntryNames {
 public:
  explicit EntryNames(const ArchiveSurvey& survey)
      : unmarked_(survey.names), marked_(survey.markedUtf8), renamed_(survey.renamed) {}

  // The name of the entry at `index` whose name reads `name` as libarchive gives it.
  std::string operator()(std::string_view name, std::size_t index) const {
    if (auto found = renamed_.find(index); found != renamed_.end()) {
      return found->second;
    }
    bool marked = index < marked_.size() && marked_[index];
    return marked ? nfc(name) : unmarked_(name);
  }

 private:
  NameDecoder unmarked_;
  const std::vector<bool>& marked_;
  const std::unordered_map<std::size_t, std::string>& renamed_;
};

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

// What one entry header says, before its name is decoded.
struct EntryHeader {
  std::string name;
  bool encrypted = false;
  bool regularFile = false;
  std::optional<la_int64_t> size;
};

std::vector<EntryHeader> headersOf(const ArchiveFile& file) {
  Reader reader(file);
  std::vector<EntryHeader> headers;
  while (archive_entry* entry = nextEntry(reader)) {
    EntryHeader& header = headers.emplace_back();
    header.name = archive_entry_pathname(entry);
    header.encrypted = archive_entry_is_encrypted(entry) != 0;
    header.regularFile = isRegularFile(entry);
    if (archive_entry_size_is_set(entry)) {
      header.size = archive_entry_size(entry);
    }
  }
  return headers;
}

// Which of `headers` have names marked as UTF-8: read once more with unmarked names taken as
// Latin-1, where only a marked name reads the same. Empty when that reading is not available.
std::vector<bool> markedUtf8Of(const ArchiveFile& file, const std::vector<EntryHeader>& headers) {
  std::vector<bool> marked(headers.size(), false);
  try {
    Reader reader(file, Reader::UnmarkedNames::asLatin1);
    for (std::size_t index = 0; archive_entry* entry = nextEntry(reader); ++index) {
      if (index < headers.size()) {
        marked[index] = headers[index].name == archive_entry_pathname(entry);
      }
    }
  } catch (const ImporterError&) {
    // The first reading went through: without this one every name counts as unmarked.
    return {};
  }
  return marked;
}

// Chooses how `survey`'s names are read from its entries' `headers`. Marked names are UTF-8 and
// must not sway how the others are read; telling them apart takes a second reading of the
// headers, needed only when the names, all taken together, are not read as UTF-8 and some of them
// could be marked, being valid UTF-8 that is not ASCII.
void chooseNames(const ArchiveFile& file, const std::vector<EntryHeader>& headers,
                 ArchiveSurvey& survey) {
  bool someUtf8 = false;
  NameEncodingChoice all;
  for (const EntryHeader& header : headers) {
    someUtf8 = someUtf8 || (!isAscii(header.name) && isValidUtf8(header.name));
    all.consider(header.name);
  }
  survey.names = all.chosen();
  if (survey.names == NameEncoding::utf8 || !someUtf8) {
    return;
  }
  survey.markedUtf8 = markedUtf8Of(file, headers);
  if (survey.markedUtf8.empty()) {
    return;
  }
  NameEncodingChoice unmarked;
  for (std::size_t index = 0; index < headers.size(); ++index) {
    if (!survey.markedUtf8[index]) {
      unmarked.consider(headers[index].name);
    }
  }
  survey.names = unmarked.chosen();
}

// The paths of an archive's entries, as they land below the destination, and the numbered names
// given to files whose path an earlier one took.
class ArchivePaths {
 public:
  // Takes `path` into account; false when it was there before.
  bool add(const std::string& path) {
    folded_.insert(caseFoldedKey(path));
    return exact_.insert(path).second;
  }

  // A free numbered path for the file of `components`, whose path is taken. The numbers skip
  // names equal without case too, so the numbered file is not mistaken for another where names
  // are compared so, as when it is copied on.
  std::string numbered(const std::vector<std::string>& components) {
    std::string folder = joined(components, components.size() - 1);
    std::string prefix = folder.empty() ? std::string() : folder + "/";
    const std::string& fileName = components.back();
    std::string_view stem = stemOf(fileName);
    std::string extension = stem.size() < fileName.size() ? fileName.substr(stem.size()) : "";
    std::string prefixKey = caseFoldedKey(prefix);
    std::string extensionKey = caseFoldedKey(extension);
    // One picker for each folder and extension, so a name repeated many times is numbered on from
    // where the last copy's number left off.
    std::unique_ptr<Folder>& folderNames = folders_[prefixKey + '\0' + extensionKey];
    if (!folderNames) {
      folderNames = std::make_unique<Folder>(*this, prefixKey, extensionKey);
    }
    std::size_t extensionBytes = extension.empty() ? 0 : extension.size() - 1;
    std::string path = prefix + folderNames->picker.takeFreeStem(stem, extensionBytes) + extension;
    add(path);
    return path;
  }

 private:
  // The stems taken in one folder for names with one extension, as a StemPicker asks about them.
  class FolderStems : public TakenStems {
   public:
    FolderStems(ArchivePaths& paths, std::string prefixKey, std::string extensionKey)
        : paths_(paths), prefixKey_(std::move(prefixKey)), extensionKey_(std::move(extensionKey)) {}
    bool hasKey(const std::string& key) override {
      return paths_.folded_.contains(prefixKey_ + key + extensionKey_);
    }
    // The picker goes on from the number it gave last and checks each stem it makes.
    std::uint64_t firstUntakenSuffix(const std::string&, std::uint64_t from) override {
      return from;
    }
    void addKey(const std::string& key) override {
      paths_.folded_.insert(prefixKey_ + key + extensionKey_);
    }

   private:
    ArchivePaths& paths_;
    std::string prefixKey_;
    std::string extensionKey_;
  };

  struct Folder {
    Folder(ArchivePaths& paths, std::string prefixKey, std::string extensionKey)
        : taken(paths, std::move(prefixKey), std::move(extensionKey)) {}
    FolderStems taken;
    StemPicker picker{taken};
  };

  std::unordered_set<std::string> exact_;
  std::unordered_set<std::string> folded_;
  std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;
};

// Reads every entry header of `file` and chooses how names are read. Fails on an encrypted entry,
// a file without a declared size or a name that leads outside, whichever comes first.
ArchiveSurvey surveyOf(const ArchiveFile& file) {
  ArchiveSurvey result;
  result.zip = file.location;
  result.device = file.status.st_dev;
  result.inode = file.status.st_ino;
  result.size = file.status.st_size;
  result.modified = file.status.st_mtim;
  std::vector<EntryHeader> headers = headersOf(file);
  result.entries = headers.size();
  chooseNames(file, headers, result);

  EntryNames names(result);
  // Every path of the archive, so a numbered name is one no entry has.
  ArchivePaths paths;
  std::vector<std::size_t> repeated;
  for (std::size_t index = 0; index < headers.size(); ++index) {
    const EntryHeader& header = headers[index];
    std::string name = names(header.name, index);
    if (header.encrypted) {
      fail("条目已加密，无法解压：" + name);
    }
    std::vector<std::string> components = componentsOf(name);
    if (!header.regularFile) {
      paths.add(joined(components, components.size()));
      continue;
    }
    if (!paths.add(joined(components, components.size()))) {
      repeated.push_back(index);
    }
    if (!header.size || *header.size < 0) {
      fail("条目没有声明大小：" + name);
    }
    auto size = static_cast<std::uint64_t>(*header.size);
    if (size > std::numeric_limits<std::uint64_t>::max() - result.declaredBytes) {
      fail("条目声明的大小超出范围：" + name);
    }
    result.declaredBytes += size;
  }
  for (std::size_t index : repeated) {
    std::vector<std::string> components = componentsOf(names(headers[index].name, index));
    result.renamed[index] = paths.numbered(components);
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
        fail("无法创建文件夹“" + joined(components, i + 1) + "”：" + systemReason(errno));
      }
      UniqueFd next(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) {
        fail("无法创建文件夹“" + joined(components, i + 1) + "”：" + systemReason(errno));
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
  Unpacker(ThreadPool& workers, const Reader& reader, const ArchiveSurvey& surveyed,
           const LockedFolder& destination, SharedUnpacking& shared, const BytesWritten& written,
           const Cancellation* cancellation)
      : reader_(reader),
        names_(surveyed),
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
      std::string name = names_(archive_entry_pathname(entry), index);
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
      fail("无法写入“" + name + "”：" + systemReason(errno));
    }
    std::optional<timespec> modified;
    if (archive_entry_mtime_is_set(entry)) {
      modified = timespec{archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
    }
    writer_.startFile(std::move(file), name, modified);
    bool media = mediaKindOfName(components.back()) != MediaKind::none;
    IdentifierSearch search;
    std::uint64_t writtenHere = 0;
    while (true) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      int status = archive_read_data_block(reader_.archive.get(), &block, &size, &offset);
      if (status == ARCHIVE_EOF) {
        break;
      }
      if (status != ARCHIVE_OK) {
        reader_.failReading(name);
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

  const Reader& reader_;
  EntryNames names_;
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
  return surveyOf(openArchiveFile(zip));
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
    Utf8NamesOnThisThread utf8;
    try {
      Reader reader(file);
      Unpacker(workers, reader, surveyed, *result.folder, shared, report, cancellation)
          .unpackAll(into);
    } catch (const StoppedByAnother&) {
    } catch (...) {
      shared.stop = true;
      throw;
    }
  };
  UnpackedArchive helperPart;
  std::shared_ptr<ThreadPool::Job> helper;
  if (surveyed.entries >= 2 && ThreadPool::parallelism() > 1) {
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
  ArchiveSurvey surveyed = isSurveyedFile(file, survey) ? survey : surveyOf(file);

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
