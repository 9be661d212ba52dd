/*
 * Reads a movie's headers through openQuickTimeHeaders and turns FFmpeg's format context into
 * MovieDetails: both date keys and the content identifier from the container metadata, a playing
 * time, and the first video and audio codecs. readMovieDates is readMovieDetails keeping only the
 * dates.
 */
#include "media/movie_dates.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>

#include "media/quicktime_headers.h"

namespace pairwell::media {
namespace {

// An empty string stands for a key that is absent or has no value, which is how MovieDates marks
// what the movie does not say.
std::string valueOf(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
  return entry != nullptr && entry->value != nullptr ? entry->value : std::string();
}

}  // namespace

MovieDetails readMovieDetails(int fd) {
  OpenedMovie movie = openQuickTimeHeaders(fd);
  if (!movie.format) {
    return {};
  }
  const AVFormatContext* format = movie.format.get();
  MovieDetails details;
  details.dates = MovieDates{
      .creationDate = valueOf(format->metadata, "com.apple.quicktime.creationdate"),
      .creationTime = valueOf(format->metadata, "creation_time"),
  };
  details.contentIdentifier = valueOf(format->metadata, "com.apple.quicktime.content.identifier");
  // The movie header's length, else the longest track's.
  if (format->duration > 0 && format->duration != AV_NOPTS_VALUE) {
    // The duration is counted in AV_TIME_BASE units, microseconds, so 90,000,000 gives 90 seconds.
    details.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  }
  for (unsigned int i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (details.seconds == 0 && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
      details.seconds = std::max(details.seconds, stream->duration * av_q2d(stream->time_base));
    }
    const AVCodecParameters* codec = stream->codecpar;
    // Only the first video track with a known codec fills videoCodec and the frame size; later
    // ones find videoCodec already set and are passed over.
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO && details.videoCodec.empty() &&
        codec->codec_id != AV_CODEC_ID_NONE) {
      details.videoCodec = avcodec_get_name(codec->codec_id);
      details.width = codec->width;
      details.height = codec->height;
    } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO && details.audioCodec.empty() &&
               codec->codec_id != AV_CODEC_ID_NONE) {
      details.audioCodec = avcodec_get_name(codec->codec_id);
    }
  }
  return details;
}

MovieDates readMovieDates(int fd) {
  return readMovieDetails(fd).dates;
}

}  // namespace pairwell::media
