// Converts every Live Photo of a folder (a HEIC or JPEG still and the MOV of the same name) into
// a Motion Photo, STEM.MP.jpg in the output folder, the way an export does: each half opened once,
// the photo made in memory and written to a temporary file renamed into place. With --parallel,
// the pairs are shared among the program's pool of workers, one per processor.
//   pairwell_export_bench [--parallel] PAIRS_FOLDER OUTPUT_FOLDER
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/thread_pool.h"
#include "base/unique_fd.h"
#include "export/motion_photo.h"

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
    if (extension != ".HEIC" && extension != ".JPG") {
      continue;
    }
    std::filesystem::path movie = entry.path();
    movie.replace_extension(".MOV");
    if (std::filesystem::exists(movie)) {
      pairs.push_back({entry.path(), movie});
    }
  }
  return pairs;
}

UniqueFd opened(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    throwSystemError(errno, "无法打开" + inQuotes(file.native()));
  }
  return fd;
}

void convert(const Pair& pair, const std::filesystem::path& output) {
  UniqueFd still = opened(pair.still);
  UniqueFd movie = opened(pair.movie);
  std::string photo = exporting::motionPhoto({still.get(), pair.still.filename()},
                                             {movie.get(), pair.movie.filename()});
  std::filesystem::path destination = output / (pair.still.stem().native() + ".MP.jpg");
  std::filesystem::path temporary = destination.native() + ".part";
  std::ofstream(temporary, std::ios::binary)
      .write(photo.data(), static_cast<std::streamsize>(photo.size()));
  std::filesystem::rename(temporary, destination);
}

}  // namespace

int main(int argc, char** argv) {
  bool parallel = argc == 4 && std::strcmp(argv[1], "--parallel") == 0;
  if (argc != (parallel ? 4 : 3)) {
    std::fprintf(stderr, "usage: %s [--parallel] PAIRS_FOLDER OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  std::filesystem::path output = argv[argc - 1];
  std::filesystem::create_directories(output);
  std::vector<Pair> pairs = pairsIn(argv[argc - 2]);
  std::atomic<int> failures = 0;
  auto convertReporting = [&](const Pair& pair) {
    try {
      convert(pair, output);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", localizedDescription(error).c_str());
      ++failures;
    }
  };
  if (parallel) {
    ThreadPool workers(ThreadPool::parallelism());
    for (const Pair& pair : pairs) {
      workers.async([&convertReporting, &pair] { convertReporting(pair); });
    }
    workers.waitUntilIdle();
  } else {
    for (const Pair& pair : pairs) {
      convertReporting(pair);
    }
  }
  std::printf("%zu\n", pairs.size() - static_cast<std::size_t>(failures.load()));
  return failures == 0 ? 0 : 1;
}
