#pragma once

#include <string>

namespace pairwell::media {

// What a QuickTime movie's metadata says about when it was made, each as FFmpeg writes it; empty
// when the movie does not say.
struct MovieDates {
  // com.apple.quicktime.creationdate: when it was taken, on the camera's clock with its offset
  // ("2021-01-01T00:30:00+0900").
  std::string creationDate;
  // creation_time: the movie header's moment in UTC ("2020-12-31T15:30:00.000000Z").
  std::string creationTime;

  bool operator==(const MovieDates&) const = default;
};

// What a movie's headers say about it besides when it was made; empty or 0 where they do not say.
struct MovieDetails {
  MovieDates dates = {};
  // How long it plays, in seconds.
  double seconds = 0;
  // The codecs of its first video and first audio track, by FFmpeg's short names ("h264",
  // "hevc", "aac"); empty for a track it does not have.
  std::string videoCodec = {};
  std::string audioCodec = {};
  // The size of its first video track's frames, in pixels, as stored.
  int width = 0;
  int height = 0;
  // com.apple.quicktime.content.identifier: what ties it to its still.
  std::string contentIdentifier = {};

  bool operator==(const MovieDetails&) const = default;
};

// The dates of the QuickTime (or MPEG-4) movie open at `fd`. Only the headers are read, with pread
// (the sample data is skipped, wherever the header lies), and FFmpeg prints nothing. Nothing for a
// file that cannot be read, is no such movie or is damaged; never throws but std::bad_alloc.
MovieDates readMovieDates(int fd);

// The same for the details, read the same way, from the headers alone.
MovieDetails readMovieDetails(int fd);

}  // namespace pairwell::media
