#include "media/movie_dates.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "media/quicktime_headers.h"

namespace pairwell::media {
namespace {

std::string valueOf(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
  return entry != nullptr && entry->value != nullptr ? entry->value : std::string();
}

}  // namespace

MovieDates readMovieDates(int fd) {
  OpenedMovie movie = openQuickTimeHeaders(fd);
  if (!movie.format) {
    return {};
  }
  return MovieDates{
      .creationDate = valueOf(movie.format->metadata, "com.apple.quicktime.creationdate"),
      .creationTime = valueOf(movie.format->metadata, "creation_time"),
  };
}

}  // namespace pairwell::media
