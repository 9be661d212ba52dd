#include "media/movie_shape.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>

#include "media/quicktime_headers.h"

namespace pairwell::media {
namespace {

int clockwiseTurnOf(const AVStream& stream) {
  std::size_t size = 0;
  const std::uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (matrix == nullptr || size < 9 * sizeof(std::int32_t)) {
    return 0;
  }
  // FFmpeg measures the matrix's turn counter-clockwise; a mirrored or sheared matrix still has
  // one, and only whole quarter turns are honoured.
  double counterClockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
  if (!std::isfinite(counterClockwise)) {
    return 0;
  }
  long quarters = std::lround(-counterClockwise / 90.0);
  return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

// When the last of the stream's samples ends, by its sample table.
std::optional<std::chrono::microseconds> lengthOf(const AVStream& stream) {
  // The QuickTime reader sums the sample table's durations into the stream's and never lets the
  // media header make it longer; the edit list may start it later.
  if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0) {
    return std::nullopt;
  }
  std::int64_t start =
      stream.start_time == AV_NOPTS_VALUE ? 0 : std::max<std::int64_t>(0, stream.start_time);
  return std::chrono::microseconds(
      av_rescale_q(start + stream.duration, stream.time_base, AVRational{1, 1000000}));
}

}  // namespace

MovieShape readMovieShape(int fd) {
  OpenedMovie movie = openQuickTimeHeaders(fd);
  if (!movie.format) {
    return {};
  }
  MovieShape shape;
  bool turned = false;
  for (unsigned i = 0; i < movie.format->nb_streams; ++i) {
    const AVStream& stream = *movie.format->streams[i];
    AVMediaType type = stream.codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
      continue;
    }
    if (type == AVMEDIA_TYPE_VIDEO && !turned &&
        (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
      shape.clockwiseTurn = clockwiseTurnOf(stream);
      turned = true;
    }
    std::optional<std::chrono::microseconds> length = lengthOf(stream);
    if (length && (!shape.length || *length > *shape.length)) {
      shape.length = length;
    }
  }
  return shape;
}

}  // namespace pairwell::media
