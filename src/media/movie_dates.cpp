#include "media/movie_dates.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>

#include "media/descriptor_reads.h"

namespace pairwell::media {
namespace {

constexpr int kBufferSize = 64 << 10;

// FFmpeg's reads go through this: pread at a position of its own, the size from fstat.
struct MovieSource {
  int fd;
  std::int64_t position = 0;

  static int read(void* self, std::uint8_t* into, int size) {
    auto* source = static_cast<MovieSource*>(self);
    std::optional<std::size_t> got =
        readAt(source->fd, into, static_cast<std::size_t>(size), source->position);
    if (!got) {
      return AVERROR(EIO);
    }
    if (*got == 0) {
      return AVERROR_EOF;
    }
    source->position += static_cast<std::int64_t>(*got);
    return static_cast<int>(*got);
  }

  static std::int64_t seek(void* self, std::int64_t offset, int whence) {
    auto* source = static_cast<MovieSource*>(self);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
      std::optional<std::int64_t> size = fileSize(source->fd);
      if (!size) {
        return AVERROR(EIO);
      }
      if (whence == AVSEEK_SIZE) {
        return *size;
      }
      offset += *size;
    } else if (whence == SEEK_CUR) {
      offset += source->position;
    } else if (whence != SEEK_SET) {
      return AVERROR(EINVAL);
    }
    if (offset < 0) {
      return AVERROR(EINVAL);
    }
    source->position = offset;
    return offset;
  }
};

struct IoFree {
  void operator()(AVIOContext* io) const {
    // FFmpeg may have replaced the buffer it was given; it is the context's to free either way.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatClose {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using Io = std::unique_ptr<AVIOContext, IoFree>;
using Format = std::unique_ptr<AVFormatContext, FormatClose>;

// FFmpeg writes its warnings about damaged files to standard error, where this program prints
// nothing. The level is the process's, set once.
void silenceFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string valueOf(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
  return entry != nullptr && entry->value != nullptr ? entry->value : std::string();
}

}  // namespace

MovieDetails readMovieDetails(int fd) {
  silenceFfmpeg();
  MovieSource source{fd};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (buffer == nullptr) {
    throw std::bad_alloc();
  }
  Io io(avio_alloc_context(buffer, kBufferSize, 0, &source, &MovieSource::read, nullptr,
                           &MovieSource::seek));
  if (!io) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) {
    throw std::bad_alloc();
  }
  opened->pb = io.get();
  // The QuickTime reader alone, without probing: a movie half is a QuickTime file (or an MPEG-4
  // one, which the same reader takes), and nothing else gets to parse hostile input. Opening reads
  // the headers only; finding the streams' details would decode packets, so it is not done.
  static const AVInputFormat* const quickTime = av_find_input_format("mov");
  if (avformat_open_input(&opened, nullptr, quickTime, nullptr) < 0) {
    // A failed open has freed the context already.
    return {};
  }
  Format format(opened);
  MovieDetails details;
  details.dates = MovieDates{
      .creationDate = valueOf(format->metadata, "com.apple.quicktime.creationdate"),
      .creationTime = valueOf(format->metadata, "creation_time"),
  };
  details.contentIdentifier = valueOf(format->metadata, "com.apple.quicktime.content.identifier");
  // The movie header's length, else the longest track's.
  if (format->duration > 0 && format->duration != AV_NOPTS_VALUE) {
    details.seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  }
  for (unsigned int i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    if (details.seconds == 0 && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
      details.seconds = std::max(details.seconds, stream->duration * av_q2d(stream->time_base));
    }
    const AVCodecParameters* codec = stream->codecpar;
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
