#pragma once

#include <cstdint>
#include <memory>

#include <QImage>

#include <string>

#include "base/error.h"
#include "base/file_location.h"

// Decoding a Live Photo's still: HEIC through libheif, JPEG through Qt, both the right way up.
namespace pairwell::thumbnails {

// The most pixels a still may have to be decoded whole: a 100-megapixel picture takes 400 MB as
// RGBA. A larger one (a real panorama, or a few bytes claiming 16384 x 16384) is only ever shown
// through its embedded thumbnail or a JPEG decoded at an eighth of its size.
inline constexpr std::int64_t kMaxStillPixels = 100'000'000;

// A still that cannot be shown: what() names the file and why ("无法读取照片“…”：文件已损坏"),
// reason() is only why ("文件已损坏"), for where the photo is already in view.
class UnreadableStill : public Error {
 public:
  UnreadableStill(const FileLocation& file, std::string reason);

  const std::string& reason() const { return *reason_; }

 private:
  std::shared_ptr<const std::string> reason_;
};

// The picture in the still `file` (HEIC by its extension, else JPEG), turned as it should be shown
// (HEIF's own rotation and mirroring, or a JPEG's Exif orientation). With `longestSide` above 0,
// a picture whose longest side is at least that and at most twice as long may come back instead:
// a HEIC's embedded thumbnail when it is big enough, a JPEG decoded at a fraction of its size, or
// a HEIC decoded whole and scaled down at once; 0 asks for the full picture. A still of more than
// kMaxStillPixels comes back as its largest embedded thumbnail or a JPEG decoded at an eighth,
// when `longestSide` is above 0 and the file has such a thing; it is never decoded whole.
// Only a regular file is read, never through a link. Throws UnreadableStill when the file cannot
// be read or decoded, saying why in Chinese: "无法读取照片“…”：照片太大（16384 × 16384）".
// `ownLongestSide`, when given, receives the longest side of the still itself, in its pixels,
// whatever size comes back.
QImage decodeStill(const FileLocation& file, int longestSide, int* ownLongestSide = nullptr);

}  // namespace pairwell::thumbnails
