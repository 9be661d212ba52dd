#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "media/capture_moment.h"

// Real Live Photo halves for the tests of capture moments, written by the tools of
// tests/support/make_live_photo.sh, and ways to look at how they are read.
namespace pairwell::testing {

inline constexpr std::int64_t kHour = 3600;
inline constexpr std::int64_t kDay = 86400;
// 2021-01-01 00:30:00 on a clock, as seconds since 1970 on that clock.
inline constexpr std::int64_t kNewYearClock = 1609461000;
// When the tests' Live Photos are imported: 2026-12-17 16:00:00 UTC.
inline constexpr media::Moment kImportedAt{1797523200, 0};

enum class StillKind { heic, jpeg };
enum class MoviePlacement { headerLast, headerFirst };
enum class FileScale { tiny, large };
enum class MovieCodec { h264, hevc };

// What make_live_photo.sh writes into the halves; an empty text writes no such tag.
struct LivePhotoDates {
  std::string taken = {};         // DateTimeOriginal
  std::string subseconds = {};    // SubSecTimeOriginal
  std::string offset = {};        // OffsetTimeOriginal
  std::string creationDate = {};  // com.apple.quicktime.creationdate
  std::string creationTime = {};  // the movie header's creation_time
};

// What else make_live_photo.sh writes into the halves; empty writes none.
struct LivePhotoTags {
  std::string make = {};   // the still's Make
  std::string model = {};  // its Model
  std::string gps = {};    // its GPS position: "39.9042,116.4074", south and west negative
  std::string contentIdentifier = {};  // the movie's com.apple.quicktime.content.identifier
};

struct LivePhotoShape {
  StillKind still = StillKind::heic;
  int thumbnail = 0;  // the side of a HEIC thumbnail item; 0: none
  MoviePlacement movie = MoviePlacement::headerLast;
  FileScale stillScale = FileScale::tiny;  // large: over a megabyte of picture
  FileScale movieScale = FileScale::tiny;  // large: about 20 MB of frames
  int movieFrames = 3;                     // ten a second, 64x48 as stored
  MovieCodec codec = MovieCodec::h264;
  int movieTurn = 0;  // the degrees its display matrix turns the frames clockwise
};

struct LivePhotoFiles {
  std::filesystem::path still;
  std::filesystem::path movie;
};

// Writes STEM's halves into `folder`; a failing check when the tools fail.
LivePhotoFiles makeLivePhoto(const std::filesystem::path& folder, const std::string& stem,
                             const LivePhotoDates& dates, const LivePhotoShape& shape = {},
                             const LivePhotoTags& tags = {});

// Makes the headers of the QuickTime `movie` claim it lasts 2^32 seconds (the movie header's time
// scale and duration, and the durations of every track and media header), as a damaged movie may;
// its sample tables stay true. A failing check when it has no such headers.
void claimFourBillionSeconds(const std::filesystem::path& movie);

// Runs `command` (its first word looked up in PATH) and returns what it printed on standard
// output; a failing check when it does not exit 0.
std::string outputOf(const std::vector<std::string>& command);

// What exiftool reads as each of `tags` (such as "ExifIFD:DateTimeOriginal") in `file`, in the same
// order; empty for a tag it finds none of.
std::vector<std::string> exiftoolValues(const std::filesystem::path& file,
                                        const std::vector<std::string>& tags);

// `file` opened for reading; a failing check when it cannot be.
UniqueFd openForReading(const std::filesystem::path& file);

// A file in memory that holds `bytes`, open for reading and writing.
UniqueFd memoryFile(std::string_view bytes);

// How many bytes this process read from files while `work` ran (Linux's per-process count), or
// nothing where the system keeps no count.
std::optional<std::int64_t> bytesReadDuring(const std::function<void()>& work);

// What `work` wrote to this process's standard error.
std::string standardErrorDuring(const std::function<void()>& work);

// This computer's time zone set to `zone` (a TZ value) for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace pairwell::testing

namespace pairwell::media {

// How the tests' failures show capture moments.
void PrintTo(CaptureSource source, std::ostream* out);
void PrintTo(const Moment& moment, std::ostream* out);
void PrintTo(const CaptureMoment& moment, std::ostream* out);

}  // namespace pairwell::media
