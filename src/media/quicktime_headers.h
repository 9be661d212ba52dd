#pragma once

#include <cstdint>
#include <memory>

struct AVFormatContext;
struct AVIOContext;

namespace pairwell::media {

// FFmpeg's reads of a movie go through this: pread at a position of its own, the size from fstat.
struct MovieSource {
  int fd;
  std::int64_t position = 0;
};

struct IoFree {
  void operator()(AVIOContext* io) const;
};
struct FormatClose {
  void operator()(AVFormatContext* format) const;
};

// The headers of a QuickTime (or MPEG-4) movie, read by FFmpeg through the descriptor it was
// opened from. The source is the reads' position, kept with the contexts that use it.
struct OpenedMovie {
  std::unique_ptr<MovieSource> source;
  std::unique_ptr<AVIOContext, IoFree> io;
  std::unique_ptr<AVFormatContext, FormatClose> format;
};

// The movie open at `fd` opened by FFmpeg's QuickTime reader alone, headers only (the sample
// tables are read; no packet is decoded and the sample data is skipped); a null `format` for a
// file that cannot be read, is no such movie or is damaged. Never throws but std::bad_alloc.
OpenedMovie openQuickTimeHeaders(int fd);

// Keeps FFmpeg's own messages (warnings about damaged files, its probing of video hardware) off
// standard error, for the whole process: this program says in its own words what failed.
void silenceFfmpeg();

}  // namespace pairwell::media
