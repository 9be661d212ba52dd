#include "thumbnails/thumbnail_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>

#include "base/error.h"
#include "base/folder_listing.h"
#include "base/percent_encoding.h"
#include "base/private_folder.h"
#include "base/unique_fd.h"
#include "platform/user_folders.h"
#include "thumbnails/picture_scaling.h"
#include "thumbnails/png_texts.h"
#include "thumbnails/regular_file.h"
#include "thumbnails/still_decoding.h"

namespace pairwell::thumbnails {
namespace {

const char* folderName(ThumbnailSize size) {
  return size == ThumbnailSize::large ? "large" : "x-large";
}

std::string md5Hex(const std::string& text) {
  return QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

// The cache is shared with every other program of the user's: whatever lies there may be a
// link, a FIFO or a device. Only a regular file is read, and never through a link.
std::optional<RegularFile> openCached(const FileLocation& path) {
  return openRegularFile(path);
}

// Why a still has no thumbnail, kept in its failure record; UTF-8 in a tEXt chunk, which no other
// program reads.
constexpr const char* kFailureText = "Pairwell::Failure";

// Whether the PNG file open as `fd` was written for `key`; reads its texts from the start.
bool isFor(int fd, const ThumbnailKey& key) {
  PngTexts texts = pngTextsOf(fd);
  return texts["Thumb::URI"] == key.uri && texts["Thumb::MTime"] == std::to_string(key.modified);
}

// A file written under its own name, `<thumbnail>.pairwell-XXXXXX`, where the folder takes no
// unnamed one.
constexpr std::string_view kTemporaryMark = ".pairwell-";
constexpr std::size_t kTemporarySuffixLength = 6;

bool isOurTemporary(std::string_view name) {
  std::size_t mark = name.rfind(kTemporaryMark);
  return mark != std::string_view::npos &&
         name.size() == mark + kTemporaryMark.size() + kTemporarySuffixLength &&
         name.substr(0, mark).ends_with(".png");
}

// Gives the written file open as `fd` the name `path`, replacing what is there.
bool linkInto(int fd, const FileLocation& path) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  // An older thumbnail goes first: a reader sees it, or none, or the new one whole.
  return errno == EEXIST && ::unlink(path.c_str()) == 0 &&
         ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

ThumbnailSize thumbnailSizeFor(int devicePixels) {
  return devicePixels <= 256 ? ThumbnailSize::large : ThumbnailSize::xLarge;
}

int pixels(ThumbnailSize size) {
  return static_cast<int>(size);
}

std::optional<ThumbnailKey> thumbnailKeyOf(const FileLocation& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) {
    return std::nullopt;
  }
  return ThumbnailKey{fileUri(file.native()), status.st_mtim.tv_sec};
}

ThumbnailCache::ThumbnailCache(FileLocation root, std::string application)
    : root_(std::move(root)), application_(std::move(application)) {}

ThumbnailCache ThumbnailCache::user() {
  return ThumbnailCache(photos::userCacheFolder() / "thumbnails");
}

FileLocation ThumbnailCache::pathOf(const std::string& uri, ThumbnailSize size) const {
  return root_ / folderName(size) / (md5Hex(uri) + ".png");
}

FileLocation ThumbnailCache::failurePathOf(const std::string& uri) const {
  return root_ / "fail" / application_ / (md5Hex(uri) + ".png");
}

std::optional<QImage> ThumbnailCache::find(const ThumbnailKey& key, ThumbnailSize size) const {
  std::optional<RegularFile> cached = openCached(pathOf(key.uri, size));
  // The text chunks come before the pixels: a stale thumbnail is never decoded.
  if (!cached || !isFor(cached->fd.get(), key) || ::lseek(cached->fd.get(), 0, SEEK_SET) != 0) {
    return std::nullopt;
  }
  QFile device;
  if (!device.open(cached->fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    return std::nullopt;
  }
  QImage image = QImageReader(&device, "png").read();
  if (image.isNull()) {
    return std::nullopt;
  }
  return image;
}

void ThumbnailCache::write(const FileLocation& path, const ThumbnailKey& key, const QImage& image,
                           const std::string& failure) const {
  if (!makePrivateFolders(path.parent_path())) {
    return;
  }
  // Written as a file without a name in its folder and named once whole, so nobody ever reads
  // half a thumbnail and a run killed meanwhile leaves nothing behind. Thumbnails show what
  // private pictures hold: only their owner may read them.
  std::string temporary;
  int fd = ::open(path.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, renamed into place; a killed run's is
    // swept at a later start (sweepStaleTemporaries). mkstemp makes it mode 0600.
    temporary = path.native() + std::string(kTemporaryMark) + "XXXXXX";
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      return;
    }
  }
  std::FILE* out = ::fdopen(fd, "wb");
  if (out == nullptr) {
    ::close(fd);
    if (!temporary.empty()) {
      ::unlink(temporary.c_str());
    }
    return;
  }
  // One write for a whole thumbnail of a photograph, rather than one for every 4 KiB.
  std::setvbuf(out, nullptr, _IOFBF, 64 << 10);
  PngTexts texts{{"Thumb::URI", key.uri},
                 {"Thumb::MTime", std::to_string(key.modified)},
                 {"Software", "Pairwell"}};
  if (!failure.empty()) {
    texts.emplace(kFailureText, failure);
  }
  bool written = writePng(out, image, texts);
  if (temporary.empty()) {
    // Named before the descriptor goes, which would drop the unnamed file.
    if (written) {
      linkInto(fd, path);
    }
    std::fclose(out);
    return;
  }
  if (std::fclose(out) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
  }
}

void ThumbnailCache::sweepStaleTemporaries(std::chrono::seconds olderThan) const {
  const std::string folders[] = {folderName(ThumbnailSize::large),
                                 folderName(ThumbnailSize::xLarge), "fail/" + application_};
  auto now = std::chrono::system_clock::now();
  for (const std::string& name : folders) {
    UniqueFd folder(::open((root_ / name).c_str(), kFolderFlags));
    FolderListing listing = listingOf(folder.get());
    if (!folder.valid() || !listing) {
      continue;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
      if (!isOurTemporary(entry->d_name)) {
        continue;
      }
      struct stat status {};
      if (::fstatat(folder.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(status.st_mode)) {
        continue;
      }
      auto modified =
          std::chrono::system_clock::time_point(std::chrono::seconds(status.st_mtim.tv_sec));
      // A younger one may be another Pairwell's, still being written.
      if (now - modified >= olderThan) {
        ::unlinkat(folder.get(), entry->d_name, 0);
      }
    }
  }
}

void ThumbnailCache::store(const ThumbnailKey& key, ThumbnailSize size,
                           const QImage& thumbnail) const {
  write(pathOf(key.uri, size), key, thumbnail);
}

std::optional<std::string> ThumbnailCache::failureOf(const ThumbnailKey& key) const {
  std::optional<RegularFile> failure = openCached(failurePathOf(key.uri));
  if (!failure) {
    return std::nullopt;
  }
  PngTexts texts = pngTextsOf(failure->fd.get());
  if (texts["Thumb::URI"] != key.uri || texts["Thumb::MTime"] != std::to_string(key.modified)) {
    return std::nullopt;
  }
  return texts[kFailureText];
}

void ThumbnailCache::recordFailure(const ThumbnailKey& key, const std::string& reason) const {
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  write(failurePathOf(key.uri), key, mark, reason);
}

std::optional<QImage> thumbnailOf(const FileLocation& file, ThumbnailSize size,
                                  const ThumbnailCache& cache, bool* decoded, std::string* whyNot) {
  if (decoded != nullptr) {
    *decoded = false;
  }
  std::optional<ThumbnailKey> key = thumbnailKeyOf(file);
  if (!key) {
    if (whyNot != nullptr) {
      *whyNot = systemReason(errno);
    }
    return std::nullopt;
  }
  if (std::optional<QImage> cached = cache.find(*key, size)) {
    return cached;
  }
  if (std::optional<std::string> failure = cache.failureOf(*key)) {
    if (whyNot != nullptr) {
      *whyNot = failure->empty() ? "文件已损坏" : *failure;
    }
    return std::nullopt;
  }
  QImage still;
  if (decoded != nullptr) {
    *decoded = true;
  }
  try {
    still = decodeStill(file, pixels(size));
  } catch (const UnreadableStill& unreadable) {
    cache.recordFailure(*key, unreadable.reason());
    if (whyNot != nullptr) {
      *whyNot = unreadable.reason();
    }
    return std::nullopt;
  }
  QImage thumbnail = scaledToFit(still, pixels(size));
  cache.store(*key, size, thumbnail);
  return thumbnail;
}

}  // namespace pairwell::thumbnails
