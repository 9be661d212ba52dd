#include "thumbnails/thumbnail_cache.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>

#include "base/error.h"
#include "base/percent_encoding.h"
#include "platform/user_folders.h"
#include "thumbnails/png_texts.h"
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

QString qtPath(const FileLocation& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Makes `folder` and its missing parents, mode 0700.
bool makePrivateFolders(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode);
  }
  FileLocation parent = folder.parent_path();
  if (parent != folder && !parent.empty() && !makePrivateFolders(parent)) {
    return false;
  }
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Whether the PNG file `path` was written for `key`.
bool isFor(const FileLocation& path, const ThumbnailKey& key) {
  PngTexts texts = pngTextsOf(path);
  return texts["Thumb::URI"] == key.uri && texts["Thumb::MTime"] == std::to_string(key.modified);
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
  FileLocation path = pathOf(key.uri, size);
  // The text chunks come before the pixels: a stale thumbnail is never decoded.
  if (!isFor(path, key)) {
    return std::nullopt;
  }
  QImage image = QImageReader(qtPath(path), "png").read();
  if (image.isNull()) {
    return std::nullopt;
  }
  return image;
}

void ThumbnailCache::write(const FileLocation& path, const ThumbnailKey& key,
                           const QImage& image) const {
  if (!makePrivateFolders(path.parent_path())) {
    return;
  }
  // Written beside its place and renamed into it, so nobody ever reads half a thumbnail.
  std::string temporary = path.native() + ".XXXXXX";
  // Thumbnails show what private pictures hold: only their owner may read them (mkstemp makes
  // the file mode 0600).
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  std::FILE* out = ::fdopen(fd, "wb");
  if (out == nullptr) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return;
  }
  PngTexts texts{{"Thumb::URI", key.uri},
                 {"Thumb::MTime", std::to_string(key.modified)},
                 {"Software", "Pairwell"}};
  bool written = writePng(out, image, texts);
  if (std::fclose(out) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
  }
}

void ThumbnailCache::store(const ThumbnailKey& key, ThumbnailSize size,
                           const QImage& thumbnail) const {
  write(pathOf(key.uri, size), key, thumbnail);
}

bool ThumbnailCache::hasFailed(const ThumbnailKey& key) const {
  return isFor(failurePathOf(key.uri), key);
}

void ThumbnailCache::recordFailure(const ThumbnailKey& key) const {
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  write(failurePathOf(key.uri), key, mark);
}

std::optional<QImage> thumbnailOf(const FileLocation& file, ThumbnailSize size,
                                  const ThumbnailCache& cache, bool* decoded) {
  if (decoded != nullptr) {
    *decoded = false;
  }
  std::optional<ThumbnailKey> key = thumbnailKeyOf(file);
  if (!key) {
    return std::nullopt;
  }
  if (std::optional<QImage> cached = cache.find(*key, size)) {
    return cached;
  }
  if (cache.hasFailed(*key)) {
    return std::nullopt;
  }
  QImage still;
  if (decoded != nullptr) {
    *decoded = true;
  }
  try {
    still = decodeStill(file, pixels(size));
  } catch (const Error&) {
    cache.recordFailure(*key);
    return std::nullopt;
  }
  int longest = std::max(still.width(), still.height());
  QImage thumbnail =
      longest > pixels(size)
          ? still.scaled(pixels(size), pixels(size), Qt::KeepAspectRatio, Qt::SmoothTransformation)
          : still;
  cache.store(*key, size, thumbnail);
  return thumbnail;
}

}  // namespace pairwell::thumbnails
