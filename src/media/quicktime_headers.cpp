#include "media/quicktime_headers.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <stdio.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <optional>

#include "base/descriptor_reads.h"

namespace pairwell::media {
namespace {

constexpr int kBufferSize = 64 << 10;

int readMovie(void* self, std::uint8_t* into, int size) {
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

std::int64_t seekMovie(void* self, std::int64_t offset, int whence) {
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

}  // namespace

void IoFree::operator()(AVIOContext* io) const {
  // FFmpeg may have replaced the buffer it was given; it is the context's to free either way.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

void FormatClose::operator()(AVFormatContext* format) const {
  avformat_close_input(&format);
}

void silenceFfmpeg() {
  // The level is the process's, set once.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

OpenedMovie openQuickTimeHeaders(int fd) {
  silenceFfmpeg();
  OpenedMovie movie;
  movie.source = std::make_unique<MovieSource>(MovieSource{fd});
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (buffer == nullptr) {
    throw std::bad_alloc();
  }
  movie.io.reset(avio_alloc_context(buffer, kBufferSize, 0, movie.source.get(), &readMovie, nullptr,
                                    &seekMovie));
  if (!movie.io) {
    av_free(buffer);
    throw std::bad_alloc();
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (opened == nullptr) {
    throw std::bad_alloc();
  }
  opened->pb = movie.io.get();
  // The QuickTime reader alone, without probing: a movie half is a QuickTime file (or an MPEG-4
  // one, which the same reader takes), and nothing else gets to parse hostile input. Opening reads
  // the headers only; finding the streams' details would decode packets, so it is not done.
  static const AVInputFormat* const quickTime = av_find_input_format("mov");
  if (avformat_open_input(&opened, nullptr, quickTime, nullptr) < 0) {
    // A failed open has freed the context already.
    return movie;
  }
  movie.format.reset(opened);
  return movie;
}

}  // namespace pairwell::media
