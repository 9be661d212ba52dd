/*
 * Implements the media test fixtures. makeLivePhoto runs a bash script through outputOf to write a
 * still and movie pair, exiftoolValues reads tags back through exiftool, and
 * claimFourBillionSeconds edits a made movie's headers in place. Smaller helpers open files, make
 * in-memory files, measure bytes read from /proc/self/io, and capture standard error around a
 * callback. ScopedTimeZone sets TZ and calls tzset on entry and exit. The PrintTo overloads let
 * gtest print capture values readably in its failure messages.
 */
#include "media/media_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

// Passed to posix_spawnp so the child inherits this process's environment, including a TZ set by
// ScopedTimeZone.
extern char** environ;

namespace pairwell::testing {

LivePhotoFiles makeLivePhoto(const std::filesystem::path& folder, const std::string& stem,
                             const LivePhotoDates& dates, const LivePhotoShape& shape,
                             const LivePhotoTags& tags) {
  std::vector<std::string> command = {"bash", PAIRWELL_MAKE_LIVE_PHOTO};
  // An empty value adds neither the flag nor its value. Empty fields of dates and tags therefore
  // reach the script as absent, not as empty text.
  auto option = [&](const char* name, const std::string& value) {
    if (!value.empty()) {
      command.insert(command.end(), {name, value});
    }
  };
  option("--taken", dates.taken);
  option("--subseconds", dates.subseconds);
  option("--offset", dates.offset);
  option("--creation-date", dates.creationDate);
  option("--creation-time", dates.creationTime);
  option("--make", tags.make);
  option("--model", tags.model);
  option("--gps", tags.gps);
  option("--content-identifier", tags.contentIdentifier);
  if (shape.still == StillKind::jpeg) {
    command.push_back("--jpeg");
  }
  // Shape options are passed only when they differ from the values this code treats as the
  // default: no thumbnail, 3 frames, no turn.
  if (shape.thumbnail > 0) {
    option("--thumbnail", std::to_string(shape.thumbnail));
  }
  if (shape.movie == MoviePlacement::headerFirst) {
    command.push_back("--moov-first");
  }
  if (shape.stillScale == FileScale::large) {
    command.push_back("--large-still");
  }
  if (shape.movieScale == FileScale::large) {
    command.push_back("--large-movie");
  }
  if (shape.movieFrames != 3) {
    option("--frames", std::to_string(shape.movieFrames));
  }
  if (shape.codec == MovieCodec::hevc) {
    command.push_back("--hevc");
  }
  if (shape.movieTurn != 0) {
    option("--turn", std::to_string(shape.movieTurn));
  }
  // Folder and stem come last, as positional arguments after every flag.
  command.insert(command.end(), {folder.string(), stem});
  // The script's output is not used. A non-zero exit is recorded by outputOf as a test failure.
  outputOf(command);
  // The paths are built from the stem and the still kind, not read from the script, so they must
  // match the names the script writes.
  return {folder / (stem + (shape.still == StillKind::jpeg ? ".JPG" : ".HEIC")),
          folder / (stem + ".MOV")};
}

void claimFourBillionSeconds(const std::filesystem::path& movie) {
  std::string bytes;
  {
    std::ifstream in(movie, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Writes the value most significant byte first: shifts of 24, 16, 8 and 0.
  auto putBigEndian = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    }
  };
  // Where each header's fields lie after its type, in its version 0 (32-bit) layout: version and
  // flags, two dates, then the movie header's time scale and duration, the track header's track
  // number, a reserved word and duration, the media header's time scale and duration.
  struct Header {
    const char* type;
    std::size_t duration;
    std::optional<std::size_t> timeScale;
  };
  int patched = 0;
  // The offsets count from the end of the four-letter type. After 4 bytes of version and flags and
  // two 4-byte dates (12), mvhd holds its time scale at 12 and its duration at 16. tkhd adds a
  // track number and a reserved word, putting its duration at 20. mdhd keeps its time scale at 12
  // and its duration at 16.
  for (const Header& header : {Header{"mvhd", 16, 12}, Header{"tkhd", 20, std::nullopt},
                               Header{"mdhd", 16, std::nullopt}}) {
    // Every occurrence of the type text is patched. The next search starts 4 bytes on, past the
    // type just found.
    for (std::size_t at = bytes.find(header.type); at != std::string::npos;
         at = bytes.find(header.type, at + 4)) {
      std::size_t fields = at + 4;
      // The duration's four bytes must lie inside the file before anything is written.
      ASSERT_LT(fields + header.duration + 4, bytes.size());
      // A version byte of 0 means 32-bit dates and durations. Version 1 moves every field, so the
      // offsets above would not hold.
      ASSERT_EQ(bytes[fields], 0) << header.type << " in its 32-bit layout";
      // The movie's time scale is made one a second, so its largest duration is 2^32 seconds;
      // the media keep theirs, which their sample tables count in.
      if (header.timeScale) {
        putBigEndian(fields + *header.timeScale, 1);
      }
      // With a time scale of one a second, 0xFFFFFFFF is 4294967295 seconds, the largest 32-bit
      // duration.
      putBigEndian(fields + header.duration, 0xFFFFFFFF);
      ++patched;
    }
  }
  // At least three headers must have been patched in all.
  ASSERT_GE(patched, 3) << movie;
  // The whole edited buffer replaces the file, truncated first.
  std::ofstream(movie, std::ios::binary | std::ios::trunc) << bytes;
}

// The pipe is opened close-on-exec so neither end leaks into the child. The dup2 action gives the
// child a copy of the write end as its standard output, and that copy does not carry the flag.
std::string outputOf(const std::vector<std::string>& command) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::vector<char*> arguments;
  for (const std::string& word : command) {
    arguments.push_back(const_cast<char*>(word.c_str()));
  }
  arguments.push_back(nullptr);
  pid_t child = 0;
  // posix_spawnp searches PATH for the first word, so "bash" and "exiftool" are found there.
  int spawned = ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string output;
  char piece[4096];
  // The parent has already closed its write end, so read returns 0 once the child exits and its
  // copy closes. Reads cut short by a signal are retried.
  for (;;) {
    ssize_t got = ::read(pipeEnds[0], piece, sizeof piece);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    output.append(piece, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  // The spawn result is checked only after the read end is closed. If the spawn failed, the read
  // saw end of file at once, since no child held the write end.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << command[0] << ": " << spawned;
    return {};
  }
  int status = 0;
  // waitpid is retried after a signal, so the child is reaped before its status is read.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A bad exit is recorded, but the output is still returned. The message names only the first two
  // words of the command.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command[0] << " " << command[1];
  return output;
}

std::vector<std::string> exiftoolValues(const std::filesystem::path& file,
                                        const std::vector<std::string>& tags) {
  // -f prints "-" for a missing tag, so every tag has its line.
  std::vector<std::string> command = {"exiftool", "-s3", "-f"};
  for (const std::string& tag : tags) {
    command.push_back("-" + tag);
  }
  command.push_back(file.string());
  std::istringstream lines(outputOf(command));
  std::vector<std::string> values;
  std::string line;
  while (std::getline(lines, line)) {
    // A tag whose real value is "-" also reads as empty, just like a missing tag.
    values.push_back(line == "-" ? std::string() : line);
  }
  EXPECT_EQ(values.size(), tags.size()) << file;
  // The values are padded or cut to one per tag, so callers can index them by tag even after a
  // mismatch has been recorded.
  values.resize(tags.size());
  return values;
}

// On failure, the invalid descriptor is returned after the failure is recorded, so callers must
// still check it before using it.
UniqueFd openForReading(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(fd.valid()) << file << ": " << errno;
  return fd;
}

// The write leaves the descriptor's offset at the end of the bytes. A reader must seek back or use
// positioned reads.
UniqueFd memoryFile(std::string_view bytes) {
  UniqueFd fd(::memfd_create("media test file", MFD_CLOEXEC));
  EXPECT_TRUE(fd.valid()) << errno;
  EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

namespace {

// rchar counts bytes passed through read-like calls by the whole process, page-cache hits and
// other threads included. The file holds "name: value" pairs, so pairs are read until that name.
// If the file cannot be read, the result is nullopt.
std::optional<std::int64_t> bytesReadSoFar() {
  std::ifstream counts("/proc/self/io");
  std::string name;
  std::int64_t value = 0;
  while (counts >> name >> value) {
    if (name == "rchar:") {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace

// Returns the difference of the counts taken around the work, or nullopt when either count is
// missing.
std::optional<std::int64_t> bytesReadDuring(const std::function<void()>& work) {
  std::optional<std::int64_t> before = bytesReadSoFar();
  work();
  std::optional<std::int64_t> after = bytesReadSoFar();
  if (!before || !after) {
    return std::nullopt;
  }
  return *after - *before;
}

// stderr is flushed before the switch, so earlier output stays out of the capture, and again after
// the work, so its buffered output lands in the file before descriptor 2 is put back.
std::string standardErrorDuring(const std::function<void()>& work) {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(capture), STDERR_FILENO);
  work();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  // The capture file is rewound so it can be read back from its start.
  std::rewind(capture);
  std::string written;
  char piece[4096];
  std::size_t got = 0;
  while ((got = std::fread(piece, 1, sizeof piece, capture)) > 0) {
    written.append(piece, got);
  }
  std::fclose(capture);
  return written;
}

// tzset makes the C time functions see the new TZ at once. The old value is kept so that nested
// scopes restore in reverse order.
ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* old = ::getenv("TZ")) {
    old_ = old;
  }
  ::setenv("TZ", zone, 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (old_) {
    ::setenv("TZ", old_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace pairwell::testing

namespace pairwell::media {

// Enum numbers start at 1, so index 0 and any number past the table print "?". The number is
// always printed after the name.
void PrintTo(CaptureSource source, std::ostream* out) {
  static const char* const names[] = {"?",          "stillWithOffset",   "movieCreationDate",
                                      "stillClock", "movieCreationTime", "stillModified",
                                      "import"};
  auto number = static_cast<std::size_t>(source);
  *out << (number < std::size(names) ? names[number] : "?") << " (" << number << ")";
}

void PrintTo(const Moment& moment, std::ostream* out) {
  *out << moment.seconds << " s " << moment.nanoseconds << " ns UTC";
}

// Prints the UTC moment, the offset or "unknown", the clock seconds with the day they fall on,
// then the source.
void PrintTo(const CaptureMoment& moment, std::ostream* out) {
  PrintTo(moment.utc, out);
  *out << ", offset ";
  if (moment.utcOffset) {
    *out << *moment.utcOffset << " s";
  } else {
    *out << "unknown";
  }
  *out << ", clock " << moment.clockSeconds << " s (" << isoDayText(moment.day()) << "), from ";
  PrintTo(moment.source, out);
}

}  // namespace pairwell::media
