/*
 * Helpers for the export tests. They run the halves script, exiftool and ffprobe through popen,
 * quoting every argument for the shell, and parse the tools' text into tags and movie facts. They
 * walk JPEG segments to find where a JPEG ends, decode it with libturbojpeg, and check the marker
 * colours at the quarter points of the picture.
 */
#include "export_fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <turbojpeg.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pairwell::exporting::testing {
namespace {

// Wraps the argument in single quotes and replaces each quote inside with '\'' (close the quotes,
// add an escaped quote, reopen): it's becomes 'it'\''s'.
std::string quoted(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Removes only trailing line feeds and spaces, such as the newline the tools print after a value.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

Halves makeHalves(const pairwell::testing::TemporaryFolder& folder, const std::string& stem,
                  const HalvesOptions& options) {
  // Each option adds its flag only when it differs from the HalvesOptions default; the size is
  // always passed.
  std::vector<std::string> arguments = {"bash", PAIRWELL_HALVES_SCRIPT, "--size", options.size};
  if (options.still == StillKind::jpeg) {
    arguments.insert(arguments.end(),
                     {"--jpeg", "--orientation", std::to_string(options.orientation)});
  }
  if (!options.exif) {
    arguments.push_back("--no-exif");
  }
  if (options.colourProfile) {
    arguments.push_back("--colour-profile");
  }
  if (options.codec == MovieCodec::hevc) {
    arguments.push_back("--hevc");
  }
  if (!options.sound) {
    arguments.push_back("--silent");
  }
  if (options.timecode) {
    arguments.push_back("--timecode");
  }
  if (options.turned != 0) {
    arguments.insert(arguments.end(), {"--turned", std::to_string(options.turned)});
  }
  if (options.faststart) {
    arguments.push_back("--faststart");
  }
  // The folder and stem go last, after every flag.
  arguments.insert(arguments.end(), {folder.path().native(), stem});
  toolOutput(arguments);
  // The paths are derived from the stem and the still kind, not read from the script, so they must
  // match the names the script writes.
  return {folder / (stem + (options.still == StillKind::jpeg ? ".JPG" : ".HEIC")),
          folder / (stem + ".MOV")};
}

OpenedHalf::OpenedHalf(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), name_(file.filename()) {
  // A failed open is a failing check, but the object is still built, holding an invalid
  // descriptor.
  EXPECT_TRUE(fd_.valid()) << file;
}

std::string toolOutput(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) {
    command += quoted(argument) + " ";
  }
  // popen runs the command through the shell, which is why every argument is quoted.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char buffer[4096];
  // Reads until fread returns 0, at end of output or on error.
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, got);
  }
  int status = ::pclose(pipe);
  // A failing exit is reported, but whatever was printed is still returned.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << command << " failed (tools/setup installs the tools the tests need)";
  return output;
}

std::vector<std::pair<std::string, std::string>> exifToolTags(const std::filesystem::path& file) {
  std::istringstream lines(toolOutput({"exiftool", "-a", "-G1", "-s", "-n", file.native()}));
  std::vector<std::pair<std::string, std::string>> tags;
  std::string line;
  // Each line reads "[Group]  Name   : value".
  while (std::getline(lines, line)) {
    std::size_t groupEnd = line.find(']');
    // If there is no ']', find starting at npos also yields npos, and the check below skips the
    // line.
    std::size_t colon = line.find(':', groupEnd);
    if (line.empty() || line[0] != '[' || groupEnd == std::string::npos ||
        colon == std::string::npos) {
      continue;
    }
    // The name lies between ']' and ':', with spaces trimmed on both sides.
    std::string name = trimmed(line.substr(groupEnd + 1, colon - groupEnd - 1));
    name.erase(0, name.find_first_not_of(' '));
    // Skips the colon and the space after it; a line that ends at the colon gets an empty value.
    std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
    // For example, "[IFD0]  Orientation  : 1" becomes ("IFD0:Orientation", "1").
    tags.emplace_back(line.substr(1, groupEnd - 1) + ":" + name, value);
  }
  return tags;
}

std::vector<std::string> valuesOf(const std::vector<std::pair<std::string, std::string>>& tags,
                                  std::string_view key) {
  std::vector<std::string> values;
  for (const auto& [name, value] : tags) {
    if (name == key) {
      values.push_back(value);
    }
  }
  return values;
}

MovieFacts probeMovie(const std::filesystem::path& movie) {
  MovieFacts facts;
  std::istringstream streams(toolOutput({"ffprobe", "-v", "error", "-show_entries",
                                         "stream=codec_type,codec_name,codec_tag_string", "-of",
                                         "csv=p=0", movie.native()}));
  std::string line;
  // Each line reads "codec,type,tag", and more fields for a stream with side data.
  while (std::getline(streams, line)) {
    std::vector<std::string> fields;
    std::istringstream fieldStream(line);
    for (std::string field; std::getline(fieldStream, field, ',');) {
      fields.push_back(field);
    }
    if (fields.size() >= 3) {
      // ffprobe prints codec,type,tag, which is reordered here: "h264,video,avc1" becomes "video
      // h264 avc1".
      facts.streams.push_back(fields[1] + " " + fields[0] + " " + fields[2]);
    }
  }
  // std::stod throws if ffprobe prints no number, for example when it fails.
  facts.duration = std::stod(toolOutput({"ffprobe", "-v", "error", "-show_entries",
                                         "format=duration", "-of", "csv=p=0", movie.native()}));
  // Empty when the first video stream has no rotation side data.
  facts.turn =
      trimmed(toolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream_side_data=rotation", "-of", "csv=p=0", movie.native()}));
  return facts;
}

std::size_t jpegLength(std::string_view bytes) {
  // Reads bytes as unsigned so that comparisons with 0xFF work where char is signed.
  auto at = [&bytes](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  // Shorter than 4 bytes, or not starting with the start-of-image marker FF D8, means no JPEG.
  if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) {
    return 0;
  }
  std::size_t position = 2;
  while (position + 1 < bytes.size()) {
    if (at(position) != 0xFF) {
      return 0;
    }
    std::uint8_t marker = at(position + 1);
    // FF FF is fill before a marker; one byte is skipped and the next FF is retried.
    if (marker == 0xFF) {
      ++position;
      continue;
    }
    // The end-of-image marker: the length includes its two bytes.
    if (marker == 0xD9) {
      return position + 2;
    }
    // Restart markers D0 to D7 and 01 stand alone, with no length field.
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      position += 2;
      continue;
    }
    // Both bytes of the segment's length must be present.
    if (position + 3 >= bytes.size()) {
      return 0;
    }
    // The big-endian length counts its own two bytes but not the marker: length 16 at position 2
    // moves to 2 + 2 + 16 = 20.
    position += 2 + (std::size_t{at(position + 2)} << 8 | at(position + 3));
    // After the scan header, position is at the entropy-coded data, which is skipped byte by byte
    // until a real marker.
    if (marker == 0xDA) {
      // Entropy-coded data: a 0xFF in it is followed by 0 or a restart marker; any other byte
      // after one is the next marker.
      while (position + 1 < bytes.size() &&
             !(at(position) == 0xFF && at(position + 1) != 0 &&
               !(at(position + 1) >= 0xD0 && at(position + 1) <= 0xD7))) {
        ++position;
      }
    }
  }
  // The bytes ran out before an end-of-image marker.
  return 0;
}

Picture decodedJpeg(std::string_view jpeg) {
  Picture picture;
  tjhandle handle = tjInitDecompress();
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  int sampling = 0;
  int colourSpace = 0;
  if (tjDecompressHeader3(handle, bytes, jpeg.size(), &picture.width, &picture.height, &sampling,
                          &colourSpace) != 0) {
    ADD_FAILURE() << "the JPEG's header cannot be read: " << tjGetErrorStr2(handle);
  } else {
    // Three bytes per pixel; a pitch of 0 means width × 3.
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    EXPECT_EQ(tjDecompress2(handle, bytes, jpeg.size(), picture.rgb.data(), picture.width, 0,
                            picture.height, TJPF_RGB, TJFLAG_FASTUPSAMPLE),
              0)
        << tjGetErrorStr2(handle);
  }
  tjDestroy(handle);
  return picture;
}

bool showsMarkUpright(const Picture& picture) {
  auto pixel = [&picture](int x, int y) {
    const std::uint8_t* rgb = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
    return std::array<int, 3>{rgb[0], rgb[1], rgb[2]};
  };
  if (picture.width < 4 || picture.height < 4) {
    return false;
  }
  // The four sample points sit at the quarter points: 96x64 checks (24,16), (72,16), (24,48) and
  // (72,48).
  int left = picture.width / 4;
  int right = picture.width * 3 / 4;
  int top = picture.height / 4;
  int bottom = picture.height * 3 / 4;
  // Loose thresholds allow for JPEG compression shifting the colours.
  auto black = [](std::array<int, 3> c) { return c[0] < 70 && c[1] < 70 && c[2] < 70; };
  auto red = [](std::array<int, 3> c) { return c[0] > 150 && c[1] < 90 && c[2] < 90; };
  auto white = [](std::array<int, 3> c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; };
  return black(pixel(left, top)) && red(pixel(right, top)) && white(pixel(left, bottom)) &&
         white(pixel(right, bottom));
}

}  // namespace pairwell::exporting::testing
