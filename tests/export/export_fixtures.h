#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "export/opened_file.h"
#include "support/temporary_folder.h"

// Real Live Photo halves made with ffmpeg, heif-enc and exiftool, and what those tools and
// libturbojpeg read back from what an export made.
namespace pairwell::exporting::testing {

enum class StillKind { heic, jpeg };
enum class MovieCodec { h264, hevc };

// The halves make_live_photo_halves.sh makes; see its options.
struct HalvesOptions {
  StillKind still = StillKind::heic;
  std::string size = "64x48";
  int orientation = 1;
  bool exif = true;
  bool colourProfile = false;
  MovieCodec codec = MovieCodec::h264;
  bool sound = true;
  bool timecode = false;
  int turned = 0;
  bool faststart = false;
};

struct Halves {
  std::filesystem::path still;
  std::filesystem::path movie;
};

// The capture date and maker note identifier every still made here carries.
inline constexpr std::string_view kTaken = "2026:05:01 10:00:00";
inline constexpr std::string_view kTakenOffset = "+08:00";
inline constexpr std::string_view kTakenSubSeconds = "123";
inline constexpr std::string_view kMakerNoteIdentifier = "2A5E1A0C-1D2B-4C3D-9E4F-5A6B7C8D9E0F";

// Makes STEM.HEIC (or .JPG) and STEM.MOV in `folder`; a failing check when the tools fail.
Halves makeHalves(const pairwell::testing::TemporaryFolder& folder, const std::string& stem,
                  const HalvesOptions& options = {});

// A file opened for reading, as the caller of an export opens it.
class OpenedHalf {
 public:
  explicit OpenedHalf(const std::filesystem::path& file);
  OpenedFile file() const { return {fd_.get(), name_}; }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::string name_;
};

// What `arguments` print on the standard output; a failing check when the program fails.
std::string toolOutput(const std::vector<std::string>& arguments);

// Every tag exiftool reads in `file`, in order, as "Group:Name" and the value as a number where
// it is one (-n); repeated tags (the items of a list of structures) each on their own.
std::vector<std::pair<std::string, std::string>> exifToolTags(const std::filesystem::path& file);
// The values of `key` among `tags`, in order.
std::vector<std::string> valuesOf(const std::vector<std::pair<std::string, std::string>>& tags,
                                  std::string_view key);

// What ffprobe reads of a movie: "type codec tag" for each stream, its duration in seconds, and
// the turn of its first picture stream (empty when it has none).
struct MovieFacts {
  std::vector<std::string> streams;
  double duration = 0;
  std::string turn;
};
MovieFacts probeMovie(const std::filesystem::path& movie);

// Where the JPEG that starts `bytes` ends: just after its end-of-image marker, found by walking
// its segments and entropy-coded data as a decoder does; 0 when it has none.
std::size_t jpegLength(std::string_view bytes);

// A picture decoded with libturbojpeg, RGB. Its colour is upsampled by repeating samples, which
// turns with the picture: a JPEG turned losslessly decodes to exactly the pixels turned.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};
// Decodes `jpeg`; a failing check when it cannot.
Picture decodedJpeg(std::string_view jpeg);
// Whether `picture` shows the marked picture upright: black top-left, red top-right, white below.
bool showsMarkUpright(const Picture& picture);

}  // namespace pairwell::exporting::testing
