#pragma once

#include <chrono>
#include <optional>

namespace pairwell::media {

// How a movie is to be shown, from its headers.
struct MovieShape {
  // The degrees (0, 90, 180 or 270) its stored frames turn clockwise to stand upright: a phone
  // held upright stores them lying on their side, with a display matrix that turns them.
  int clockwiseTurn = 0;
  // How long its pictures and sound last by the sample tables, which say when each sample plays;
  // the duration fields of the headers are not believed, since a damaged movie's can say anything.
  // Nothing for a movie without samples.
  std::optional<std::chrono::microseconds> length;

  bool operator==(const MovieShape&) const = default;
};

// The shape of the QuickTime (or MPEG-4) movie open at `fd`, from its headers only (read with
// pread, FFmpeg printing nothing). The default shape for a file that cannot be read, is no such
// movie or is damaged; never throws but std::bad_alloc.
MovieShape readMovieShape(int fd);

}  // namespace pairwell::media
