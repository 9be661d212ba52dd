// Imports generated Live Photo pairs into an on-disk photo library through the photo library
// writer, and copies the same files with cp in the same run, then prints the ratio of the times.
//
//   pairwell_library_bench [pairs [photo KiB [movie KiB [rounds [work folder]]]]]

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "library/photos_importer.h"
#include "platform/photo_library/disk_photo_library.h"
#include "platform/queues/run_loop_queue.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Bytes that no file system or copy path can compress or deduplicate.
void writeRandomFile(const fs::path& path, std::size_t size, std::uint64_t& state) {
  std::vector<std::uint64_t> words((size + 7) / 8);
  for (std::uint64_t& word : words) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    word = state;
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs cp on every source file into `target`, as one process, the way a user would copy them.
double timeCp(const std::vector<fs::path>& files, const fs::path& target) {
  std::vector<std::string> arguments = {"cp", "--"};
  for (const fs::path& file : files) {
    arguments.push_back(file.native());
  }
  arguments.push_back(target.native());
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "cp", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run cp\n");
    std::exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  double seconds = secondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cp failed\n");
    std::exit(1);
  }
  return seconds;
}

double timeImport(const std::vector<pairwell::LivePhotoPair>& pairs, const fs::path& library) {
  pairwell::queues::RunLoopQueue mainQueue;
  pairwell::photos::DiskPhotoLibrary photos(library);
  pairwell::PhotosImporter importer(photos, mainQueue);
  std::optional<pairwell::ImportResult> result;
  Clock::time_point start = Clock::now();
  importer.importPairs(pairs, [&](pairwell::ImportResult delivered) { result = delivered; });
  mainQueue.runUntil([&] { return result.has_value(); });
  double seconds = secondsSince(start);
  if (!result->succeeded() || result->count() != static_cast<std::int64_t>(pairs.size())) {
    std::fprintf(stderr, "import failed: %s\n", result->errorDescription().c_str());
    std::exit(1);
  }
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t pairCount = argc > 1 ? std::stoul(argv[1]) : 1000;
  std::size_t photoKiB = argc > 2 ? std::stoul(argv[2]) : 2048;
  std::size_t movieKiB = argc > 3 ? std::stoul(argv[3]) : 3072;
  int rounds = argc > 4 ? std::stoi(argv[4]) : 3;
  fs::path base = argc > 5 ? fs::path(argv[5]) : fs::temp_directory_path();

  std::string pattern = (base / "pairwell-bench-XXXXXX").native();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  fs::path work = pattern;
  fs::path sources = work / "in";
  fs::create_directories(sources);

  std::printf("generating %zu pairs of %zu KiB + %zu KiB in %s\n", pairCount, photoKiB, movieKiB,
              work.c_str());
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::vector<pairwell::LivePhotoPair> pairs;
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < pairCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05zu", i);
    fs::path photo = sources / (std::string(name) + ".JPG");
    fs::path movie = sources / (std::string(name) + ".MOV");
    writeRandomFile(photo, photoKiB * 1024, state);
    writeRandomFile(movie, movieKiB * 1024, state);
    pairs.push_back({photo, movie, std::nullopt});
    files.push_back(photo);
    files.push_back(movie);
  }

  std::vector<double> cpTimes;
  std::vector<double> cpSyncTimes;
  std::vector<double> importTimes;
  for (int round = 0; round < rounds; ++round) {
    fs::path copies = work / "cp";
    fs::path library = work / "library";
    auto runCp = [&] {
      fs::create_directories(copies);
      // Each timing starts with nothing left to write back from before.
      sync();
      cpTimes.push_back(timeCp(files, copies));
      Clock::time_point syncStart = Clock::now();
      sync();
      cpSyncTimes.push_back(cpTimes.back() + secondsSince(syncStart));
      fs::remove_all(copies);
    };
    auto runImport = [&] {
      sync();
      importTimes.push_back(timeImport(pairs, library));
      fs::remove_all(library);
    };
    // Alternating which goes first keeps a slow start of the disk from always hitting one side.
    if (round % 2 == 0) {
      runCp();
      runImport();
    } else {
      runImport();
      runCp();
    }
    std::printf("round %d: cp %.3f s, cp + sync %.3f s, import %.3f s\n", round + 1, cpTimes.back(),
                cpSyncTimes.back(), importTimes.back());
  }
  fs::remove_all(work);

  double cp = median(cpTimes);
  double cpSync = median(cpSyncTimes);
  double import = median(importTimes);
  std::printf("median: cp %.3f s, cp + sync %.3f s, import %.3f s\n", cp, cpSync, import);
  std::printf("import / cp = %.2f (target at most 1.30)\n", import / cp);
  std::printf("import / (cp + sync) = %.2f (import also flushes every file to disk)\n",
              import / cpSync);
  return 0;
}
