#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file_location.h"
#include "library/library_order.h"
#include "media/movie_dates.h"
#include "media/still_dates.h"

namespace pairwell {

// One line of the large view's information panel: what it tells ("拍摄时间") and its value.
struct DetailLine {
  std::string label;
  std::string value;

  bool operator==(const DetailLine&) const = default;
};

// A file's size and when it was last changed, as the file system keeps them.
struct FileFacts {
  std::int64_t bytes = 0;
  std::int64_t modifiedUtc = 0;  // seconds since 1970 UTC

  bool operator==(const FileFacts&) const = default;
};

// What a Live Photo's halves say about themselves: their headers and their files.
struct LivePhotoFacts {
  media::StillDetails still;
  media::MovieDetails movie;
  // Nothing for a half that cannot be read.
  std::optional<FileFacts> stillFile;
  std::optional<FileFacts> movieFile;

  bool operator==(const LivePhotoFacts&) const = default;
};

// Reads `item`'s halves in `library`: their headers alone (see readStillDetails,
// readMovieDetails) and their files' sizes and times. Blocks on the disk: for a worker. A half
// that cannot be opened says nothing; never throws but std::bad_alloc.
LivePhotoFacts readLivePhotoFacts(const photos::LibraryItem& item, const FileLocation& library);

// What the information panel shows of `item`, in this order, each line only when it is known:
// 拍摄时间, 照片修改时间 and 视频修改时间 (on this computer's clock), 相机, 尺寸, 文件大小, 时长,
// 编码, 内容标识符, 位置.
std::vector<DetailLine> detailLines(const photos::LibraryItem& item, const LivePhotoFacts& facts);

// "2.4 MB", "512 KB", "37 字节": in units of 1000, one decimal below 10.
std::string fileSizeText(std::int64_t bytes);
// "2.8 秒", "1 分 5 秒".
std::string durationText(double seconds);
// "39.9042° N, 116.4074° E": degrees to four decimals, with their side.
std::string positionText(const media::GeoPosition& position);
// A codec as people call it: "h264" is "H.264", "hevc" "HEVC", "aac" "AAC"; others in capitals.
std::string codecText(const std::string& ffmpegName);

}  // namespace pairwell
