#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <QImage>

#include "base/file_location.h"

// The freedesktop thumbnail cache that file managers and photo programs share: PNG files named by
// the MD5 of the original's URI, carrying that URI and the original's modification time, in one
// folder per size.
namespace pairwell::thumbnails {

// The sizes Pairwell writes: the longest side of a thumbnail, and its folder.
enum class ThumbnailSize { large = 256, xLarge = 512 };

// The size that serves a square of `devicePixels` on screen: large up to 256, else x-large.
ThumbnailSize thumbnailSizeFor(int devicePixels);

int pixels(ThumbnailSize size);

// What the cache knows a thumbnail by: the original's URI and modification time.
struct ThumbnailKey {
  std::string uri;
  std::int64_t modified = 0;  // seconds since 1970
};

// The key of `file` as it is now; nullopt when it cannot be read.
std::optional<ThumbnailKey> thumbnailKeyOf(const FileLocation& file);

class ThumbnailCache {
 public:
  // The cache in `root` (normally $XDG_CACHE_HOME/thumbnails); `application` names this program's
  // folder of failures.
  explicit ThumbnailCache(FileLocation root, std::string application = "pairwell");

  // The user's cache.
  static ThumbnailCache user();

  // Where the thumbnail of `uri` in `size` lies: "<size>/<md5 of uri>.png".
  FileLocation pathOf(const std::string& uri, ThumbnailSize size) const;
  // Where the record that making it failed lies: "fail/<application>/<md5 of uri>.png".
  FileLocation failurePathOf(const std::string& uri) const;

  // The cached thumbnail of `key`, whoever wrote it, when it is for that URI and modification
  // time; nullopt when there is none or it is stale or unreadable, or no regular file (a link, a
  // FIFO, a device, which are never opened through or read).
  std::optional<QImage> find(const ThumbnailKey& key, ThumbnailSize size) const;
  // Writes `thumbnail` for `key`, atomically (written unnamed and named once whole, or where the
  // file system cannot, written as "<name>.pairwell-XXXXXX" and renamed into place), mode 0600 in
  // folders of mode 0700. Failures to write are ignored: the thumbnail is only a cache.
  void store(const ThumbnailKey& key, ThumbnailSize size, const QImage& thumbnail) const;

  // Removes the temporary files "<name>.pairwell-XXXXXX" that a run killed while writing left in
  // this program's folders, when they were last written at least `olderThan` ago (younger ones
  // may be another run's, still being written). Other programs' files stay.
  void sweepStaleTemporaries(std::chrono::seconds olderThan = std::chrono::minutes(10)) const;

  // Why making the thumbnail of `key` failed before, for that modification time (empty when
  // another version recorded no reason); nullopt when it did not fail.
  std::optional<std::string> failureOf(const ThumbnailKey& key) const;
  // Records that making the thumbnail of `key` failed, and `reason` (UnreadableStill::reason).
  void recordFailure(const ThumbnailKey& key, const std::string& reason = {}) const;

 private:
  void write(const FileLocation& path, const ThumbnailKey& key, const QImage& image,
             const std::string& failure = {}) const;

  FileLocation root_;
  std::string application_;
};

// The thumbnail of the still `file` in `size`: from `cache` when a valid one is there, else
// decoded, scaled so its longest side is the size's (never enlarged) and stored. nullopt when the
// still cannot be decoded (recorded as a failure, so it is not tried again until it changes) or
// read. `decoded`, when given, tells whether the still was decoded; `whyNot`, when given, gets
// why there is none, in Chinese (UnreadableStill::reason, or the system's reason).
std::optional<QImage> thumbnailOf(const FileLocation& file, ThumbnailSize size,
                                  const ThumbnailCache& cache, bool* decoded = nullptr,
                                  std::string* whyNot = nullptr);

}  // namespace pairwell::thumbnails
