/*
 * Gathers and formats what the large view's information panel shows of a Live Photo.
 * readLivePhotoFacts opens each half once, taking its size and modification time from the open
 * file and its headers through the media readers. detailLines turns those facts into labelled
 * lines, keeping only lines whose value is not empty. The smaller text helpers render sizes,
 * durations, positions and codec names for those lines.
 */
#include "ui/live_photo_details.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "base/unique_fd.h"
#include "media/local_clock.h"
#include "ui/library_grid_layout.h"

namespace pairwell {
namespace {

// Formats one number into a 32-byte buffer; snprintf cuts longer text short and still ends it with
// a terminator.
std::string formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Reads one half: its headers through `read`, its size and time from the open file.
template <class Details, class Read>
std::optional<FileFacts> readHalf(const FileLocation& path, Details& details, Read read) {
  // A half that cannot be opened or stat'ed returns nothing and leaves `details` at its defaults,
  // so its header lines drop out too.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return std::nullopt;
  }
  // The headers are read from the same descriptor that was stat'ed, so size, time and headers all
  // describe one open file.
  details = read(fd.get());
  return FileFacts{static_cast<std::int64_t>(status.st_size),
                   static_cast<std::int64_t>(status.st_mtim.tv_sec)};
}

}  // namespace

LivePhotoFacts readLivePhotoFacts(const photos::LibraryItem& item, const FileLocation& library) {
  LivePhotoFacts facts;
  facts.stillFile = readHalf(item.photoPath(library), facts.still, media::readStillDetails);
  facts.movieFile = readHalf(item.videoPath(library), facts.movie, media::readMovieDetails);
  return facts;
}

std::vector<DetailLine> detailLines(const photos::LibraryItem& item, const LivePhotoFacts& facts) {
  std::vector<DetailLine> lines;
  // Lines with an empty value are never added; the panel's order is the order of these calls.
  auto add = [&lines](const char* label, std::string value) {
    if (!value.empty()) {
      lines.push_back({label, std::move(value)});
    }
  };
  add("拍摄时间", takenText(item.takenClock));
  if (facts.stillFile) {
    add("照片修改时间", takenText(media::localClockReading(facts.stillFile->modifiedUtc)));
  }
  if (facts.movieFile) {
    add("视频修改时间", takenText(media::localClockReading(facts.movieFile->modifiedUtc)));
  }
  // Cameras often repeat their maker in the model ("Canon" and "Canon EOS R5").
  const std::string& make = facts.still.make;
  const std::string& model = facts.still.model;
  // When the model starts with the maker, or the maker is empty, the model stands alone. Otherwise
  // the two are joined: make "X" with model "Y1" gives "X Y1", while an empty model gives "X".
  add("相机", model.rfind(make, 0) == 0 || make.empty() ? model
              : model.empty()                           ? make
                                                        : make + " " + model);
  if (facts.still.width > 0 && facts.still.height > 0) {
    add("尺寸", std::to_string(facts.still.width) + " × " + std::to_string(facts.still.height));
  }
  std::string sizes;
  if (facts.stillFile) {
    sizes = "照片 " + fileSizeText(facts.stillFile->bytes);
  }
  if (facts.movieFile) {
    // With both halves the text reads "照片 2.4 MB，视频 5.1 MB"; with only the movie it starts at
    // "视频".
    sizes += (sizes.empty() ? "视频 " : "，视频 ") + fileSizeText(facts.movieFile->bytes);
  }
  add("文件大小", sizes);
  if (facts.movie.seconds > 0) {
    add("时长", durationText(facts.movie.seconds));
  }
  std::string codecs = codecText(facts.movie.videoCodec);
  // An audio codec gets the separator only after a video codec, so an audio-only movie shows just
  // its name.
  if (!facts.movie.audioCodec.empty()) {
    codecs += (codecs.empty() ? "" : "，") + codecText(facts.movie.audioCodec);
  }
  add("编码", codecs);
  add("内容标识符", facts.movie.contentIdentifier);
  if (facts.still.position) {
    add("位置", positionText(*facts.still.position));
  }
  return lines;
}

std::string fileSizeText(std::int64_t bytes) {
  if (bytes < 1000) {
    return std::to_string(bytes) + " 字节";
  }
  // Values are divided by 1000 at most four times, so anything past TB stays in TB: 5×10^15 bytes
  // gives "5000 TB".
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = -1;
  // 2,400,000 bytes becomes 2400 (KB) and then 2.4 (MB), which prints as "2.4 MB".
  while (value >= 1000 && unit < 3) {
    value /= 1000;
    ++unit;
  }
  // One decimal while it says something ("2.4 MB"), none past ten ("512 KB").
  return formatted(value < 9.95 ? "%.1f" : "%.0f", value) + " " + units[unit];
}

std::string durationText(double seconds) {
  // The limit is 59.95, not 60, so 59.96 s does not print as "60 秒". It falls through to the
  // minute form, where it rounds to "1 分 0 秒". Likewise, 9.95 keeps "10.0" from appearing.
  if (seconds < 59.95) {
    return formatted(seconds < 9.95 ? "%.1f" : "%.0f", seconds) + " 秒";
  }
  // Rounding happens before the split: 65.4 s becomes 65, which gives "1 分 5 秒".
  auto whole = static_cast<std::int64_t>(std::lround(seconds));
  return std::to_string(whole / 60) + " 分 " + std::to_string(whole % 60) + " 秒";
}

std::string positionText(const media::GeoPosition& position) {
  return formatted("%.4f", std::abs(position.latitude)) + "° " +
         (position.latitude < 0 ? "S" : "N") + ", " +
         formatted("%.4f", std::abs(position.longitude)) + "° " +
         (position.longitude < 0 ? "W" : "E");
}

std::string codecText(const std::string& ffmpegName) {
  static const std::map<std::string, std::string> known = {
      {"h264", "H.264"},        {"hevc", "HEVC"},     {"aac", "AAC"},
      {"mjpeg", "Motion JPEG"}, {"pcm_s16le", "PCM"}, {"alac", "Apple Lossless"},
      {"prores", "ProRes"}};
  if (auto found = known.find(ffmpegName); found != known.end()) {
    return found->second;
  }
  std::string upper = ffmpegName;
  // Only ASCII lowercase letters change: "vp9" gives "VP9", and an empty name stays empty, so its
  // line is dropped.
  for (char& c : upper) {
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return upper;
}

}  // namespace pairwell
