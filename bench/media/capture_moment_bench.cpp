// Reads the capture moment of every Live Photo in a folder (STEM.HEIC or STEM.JPG beside
// STEM.MOV) the way the library does when it catalogues them: both halves opened, the still's
// fstat, captureMomentOf. As references in the same run, the same halves are opened and the still
// fstat'ed alone (what the library does anyway), and read whole. Prints for each the median
// wall-clock and processor microseconds per pair of five runs on a warm cache and the bytes read
// per pair, then how many moments came from each source.
//   pairwell_capture_moment_bench FOLDER
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "media/capture_moment_reading.h"

using namespace pairwell;

namespace {

struct Pair {
  std::filesystem::path still;
  std::filesystem::path movie;
};

std::vector<Pair> pairsIn(const std::filesystem::path& folder) {
  std::vector<Pair> pairs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string extension = entry.path().extension();
    if (extension == ".HEIC" || extension == ".JPG") {
      std::filesystem::path movie = entry.path();
      movie.replace_extension(".MOV");
      if (std::filesystem::exists(movie)) {
        pairs.push_back({entry.path(), movie});
      }
    }
  }
  return pairs;
}

UniqueFd openForReading(const std::filesystem::path& file) {
  return UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
}

// What five runs of `each` over every pair cost per pair: the median wall-clock and processor
// microseconds, and the bytes read from files.
struct Cost {
  double wall = 0;
  double processor = 0;
  double bytesRead = 0;
};

// The bytes this process has read from files so far (Linux's count).
double bytesReadSoFar() {
  std::ifstream counts("/proc/self/io");
  std::string name;
  double value = 0;
  while (counts >> name >> value) {
    if (name == "rchar:") {
      return value;
    }
  }
  return 0;
}

double processorMicroseconds() {
  struct timespec time {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_nsec) / 1e3;
}

Cost costPerPair(const std::vector<Pair>& pairs, const std::function<void(const Pair&)>& each) {
  std::vector<double> walls;
  std::vector<double> processors;
  double bytes = 0;
  auto count = static_cast<double>(pairs.size());
  for (int run = 0; run < 5; ++run) {
    double bytesBefore = bytesReadSoFar();
    double processorBefore = processorMicroseconds();
    auto start = std::chrono::steady_clock::now();
    for (const Pair& pair : pairs) {
      each(pair);
    }
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    walls.push_back(took.count() / count);
    processors.push_back((processorMicroseconds() - processorBefore) / count);
    bytes = (bytesReadSoFar() - bytesBefore) / count;
  }
  std::sort(walls.begin(), walls.end());
  std::sort(processors.begin(), processors.end());
  return {walls[walls.size() / 2], processors[processors.size() / 2], bytes};
}

void readWhole(int fd) {
  static std::vector<char> buffer(1 << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::vector<Pair> pairs = pairsIn(argv[1]);
  if (pairs.empty()) {
    std::fprintf(stderr, "no pairs in %s\n", argv[1]);
    return 1;
  }
  media::Moment now = media::momentOf([] {
    struct timespec time {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
  }());
  std::map<media::CaptureSource, std::size_t> sources;

  Cost opening = costPerPair(pairs, [](const Pair& pair) {
    UniqueFd still = openForReading(pair.still);
    UniqueFd movie = openForReading(pair.movie);
    struct stat status {};
    ::fstat(still.get(), &status);
  });
  Cost whole = costPerPair(pairs, [](const Pair& pair) {
    UniqueFd still = openForReading(pair.still);
    UniqueFd movie = openForReading(pair.movie);
    readWhole(still.get());
    readWhole(movie.get());
  });
  Cost capture = costPerPair(pairs, [&](const Pair& pair) {
    UniqueFd still = openForReading(pair.still);
    UniqueFd movie = openForReading(pair.movie);
    struct stat status {};
    ::fstat(still.get(), &status);
    ++sources[media::captureMomentOf(still.get(), movie.get(), status, now).source];
  });

  std::printf("pairs\t%zu\n", pairs.size());
  for (const auto& [name, cost] :
       {std::pair{"opening", opening}, std::pair{"whole", whole}, std::pair{"capture", capture}}) {
    std::printf("%s wall\t%.1f\n%s processor\t%.1f\n%s bytes\t%.0f\n", name, cost.wall, name,
                cost.processor, name, cost.bytesRead);
  }
  for (const auto& [source, count] : sources) {
    std::printf("source %d\t%zu\n", static_cast<int>(source), count / 5);
  }
  return 0;
}
