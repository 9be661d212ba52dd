// Measures `pairwell --scan` against references run on the same corpus in the same run: `cat` of
// every media file (the cost of reading every byte once) and ripgrep finding the first
// UUID-shaped text in every file; `--scan` of a stored ZIP of the corpus against `bsdtar -x` of it
// into an empty folder; unpacking alone (in-process) against `cp -r` of the unpacked files. Also
// the growth from 20,000 to 200,000 tiny pairs and the peak memory of scanning a folder and a ZIP
// with a 2 GiB movie; the time choosing how an archive of that many names in GBK is read takes,
// against scanning the ZIP. Prints medians of several warm-cache runs and their ratios.
//
// Usage: pairwell_scan_benchmark PAIRWELL [--pairs N] [--runs N] [--small N] [--large N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/file_removal.h"
#include "scan/archive_names.h"
#include "scan/zip_extraction.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string pairwell;
  int pairs = 200;
  int runs = 5;
  int small = 20'000;
  int large = 200'000;
};

struct Outcome {
  double seconds = 0;
  long peakKiB = 0;
  int status = 0;
};

// Runs `argv` with standard output and error sent to /dev/null.
Outcome run(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) {
    pointers.push_back(const_cast<char*>(argument.c_str()));
  }
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", pointers[0]);
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The median time of `runs` runs of `argv` after one that warms the page cache and the program.
// `between`, when set, runs untimed before each run (to empty an output folder). Every run starts
// with nothing left to write back, so no run pays for the writing of the one before.
double medianSeconds(const std::vector<std::string>& argv, int runs,
                     const std::function<void()>& between = {}) {
  if (between) {
    between();
  }
  run(argv);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    if (between) {
      between();
    }
    ::sync();
    times.push_back(run(argv).seconds);
  }
  return median(times);
}

double secondsOf(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A sparse file of `size` bytes whose only data is `text` near its end.
void writeSparse(const fs::path& location, long long size, const std::string& text) {
  fs::create_directories(location.parent_path());
  int descriptor = open(location.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  pwrite(descriptor, text.data(), text.size(), size - 100);
  close(descriptor);
}

// Incompressible bytes, fast: xorshift64*.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed | 1) {}
  void fill(std::string& bytes) {
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      state_ ^= state_ >> 12;
      state_ ^= state_ << 25;
      state_ ^= state_ >> 27;
      std::uint64_t value = state_ * 0x2545F4914F6CDD1DULL;
      std::memcpy(&bytes[i], &value, 8);
    }
  }

 private:
  std::uint64_t state_;
};

std::string uuidFor(int index) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-4F89-41D3-9A0C-%012X", 0x3F250000 + index, index);
  return text;
}

void writeFile(const fs::path& location, const std::string& bytes) {
  fs::create_directories(location.parent_path());
  std::ofstream(location, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// N pairs in ten nested day folders: a 2 MB photo with the identifier in its Exif block near the
// start and a 3 MB movie with it in the `moov` box at the end; every fifth movie is renamed so
// only the identifier pairs it. Returns every media file.
std::vector<std::string> makeRealisticCorpus(const fs::path& root, int pairs) {
  Noise noise(42);
  std::string photo(2'000'000, '\0');
  std::string movie(3'000'000, '\0');
  std::vector<std::string> files;
  for (int i = 0; i < pairs; ++i) {
    std::string id = uuidFor(i);
    noise.fill(photo);
    noise.fill(movie);
    std::memcpy(&photo[0],
                "\xFF\xD8\xFF\xE1\x10\x00"
                "Exif\0\0",
                12);
    std::memcpy(&photo[600], id.data(), id.size());
    std::memcpy(&movie[4], "ftypqt  ", 8);
    std::memcpy(&movie[movie.size() - 4000], "moov", 4);
    std::memcpy(&movie[movie.size() - 3000], id.data(), id.size());
    fs::path folder = root / ("2026") / ("day-" + std::to_string(i % 10)) / "burst";
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d", i);
    std::string photoName = folder / (std::string(name) + (i % 2 ? ".HEIC" : ".JPG"));
    std::string movieName =
        folder / (i % 5 == 0 ? "clip_" + std::to_string(i) + ".mov" : std::string(name) + ".MOV");
    writeFile(photoName, photo);
    writeFile(movieName, movie);
    files.push_back(photoName);
    files.push_back(movieName);
  }
  return files;
}

void makeTinyCorpus(const fs::path& root, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    fs::path folder = root / ("f" + std::to_string(i / 1000));
    if (i % 1000 == 0) {
      fs::create_directories(folder);
    }
    std::string id = "tiny " + uuidFor(i) + "\n";
    std::string name = "P" + std::to_string(i);
    std::ofstream(folder / (name + ".jpg")) << id;
    std::ofstream(folder / (name + ".mov")) << id;
  }
}

void report(const char* what, double value, const char* target) {
  std::printf("  %-62s %8.3f   (%s)\n", what, value, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAIRWELL [--pairs N] [--runs N] [--small N] [--large N]\n",
                 argv[0]);
    return 2;
  }
  Options options;
  options.pairwell = fs::absolute(argv[1]);
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (flag == "--pairs")
      options.pairs = value;
    if (flag == "--runs")
      options.runs = value;
    if (flag == "--small")
      options.small = value;
    if (flag == "--large")
      options.large = value;
  }

  // On disk, not in a RAM-backed /tmp: the ZIP of the corpus and its copies take gigabytes.
  char pattern[] = "/var/tmp/pairwell-bench-XXXXXX";
  fs::path work = mkdtemp(pattern);
  std::printf("corpus in %s\n", work.c_str());
  // The scan command unpacks into the same file system as the references write to.
  fs::create_directory(work / "tmp");
  setenv("TMPDIR", (work / "tmp").c_str(), 1);

  // 1. Realistic corpus against cat and ripgrep.
  fs::path corpus = work / "corpus";
  std::vector<std::string> files = makeRealisticCorpus(corpus, options.pairs);
  std::vector<std::string> catArgs{"cat"};
  catArgs.insert(catArgs.end(), files.begin(), files.end());

  double cat = medianSeconds(catArgs, options.runs);
  double scanFolder = medianSeconds({options.pairwell, "--scan", corpus.string()}, options.runs);
  std::printf("\n%d pairs (%zu media files, %.0f MB), median of %d warm runs:\n", options.pairs,
              files.size(), options.pairs * 5.0, options.runs);
  std::printf("  cat of every media file: %.3f s; pairwell --scan folder: %.3f s\n", cat,
              scanFolder);
  report("pairwell --scan folder / cat", scanFolder / cat, "target <= 0.5");
  if (run({"rg", "--version"}).status == 0) {
    double ripgrep = medianSeconds(
        {"rg", "-a", "-o", "-m1", "-e",
         "[A-Fa-f0-9]{8}-[A-Fa-f0-9]{4}-[A-Fa-f0-9]{4}-[A-Fa-f0-9]{4}-[A-Fa-f0-9]{12}",
         corpus.string()},
        options.runs);
    std::printf("  rg -a -o -m1 (first UUID-shaped text of every file): %.3f s\n", ripgrep);
    report("rg / cat", ripgrep / cat, "reference");
    report("rg / pairwell --scan folder", ripgrep / scanFolder, "target >= 5");
  } else {
    std::printf("  (ripgrep not installed: no comparison with it)\n");
  }

  // 2. The same corpus as one stored ZIP: the scan command against bsdtar unpacking it, and
  // unpacking alone against copying the unpacked files.
  fs::path zip = work / "corpus.zip";
  run({"bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", zip.string(), "-C",
       corpus.string(), "."});
  fs::path bsdtarOut = work / "bsdtar-out";
  auto emptyBsdtarOut = [&] {
    fs::remove_all(bsdtarOut);
    fs::create_directory(bsdtarOut);
  };
  double bsdtar = medianSeconds({"bsdtar", "-x", "-f", zip.string(), "-C", bsdtarOut.string()},
                                options.runs, emptyBsdtarOut);
  double scanZip = medianSeconds({options.pairwell, "--scan", zip.string()}, options.runs);
  std::printf(
      "\nstored ZIP of the corpus (%.0f MB): bsdtar -x into an empty folder: %.3f s; "
      "pairwell --scan: %.3f s\n",
      fs::file_size(zip) / 1e6, bsdtar, scanZip);
  report("pairwell --scan ZIP / bsdtar -x", scanZip / bsdtar, "target <= 1.0");

  // Deciding how the names of such an archive are read, were they all written by Windows set to
  // Chinese ("王喆_2026年/day-N/实况_0001.HEIC" in GBK, a character beyond GB2312 in each), against
  // scanning it. The corpus's own names are ASCII and cost no decision at all.
  std::vector<std::string> gbkNames;
  for (int i = 0; i < options.pairs * 2; ++i) {
    char name[96];
    std::snprintf(name, sizeof name,
                  "\xCD\xF5\x86\xB4_2026\xC4\xEA/day-%d/\xCA\xB5\xBF\xF6_%04d.%s", i % 10, i / 2,
                  i % 2 ? "MOV" : "HEIC");
    gbkNames.push_back(name);
  }
  std::vector<double> choiceTimes;
  pairwell::NameEncoding chosen = pairwell::NameEncoding::utf8;
  for (int i = 0; i <= options.runs * 4; ++i) {
    double seconds = secondsOf([&] {
      pairwell::NameEncodingChoice choice;
      for (const std::string& name : gbkNames) {
        choice.consider(name);
      }
      chosen = choice.chosen();
    });
    if (i > 0) {
      choiceTimes.push_back(seconds);
    }
  }
  double choosing = median(choiceTimes);
  std::printf("choosing the encoding of %zu GBK names: %.6f s (%s)\n", gbkNames.size(), choosing,
              chosen == pairwell::NameEncoding::gb18030 ? "GB18030, right" : "WRONG");
  report("choosing the names' encoding / pairwell --scan ZIP", choosing / scanZip, "target < 0.01");

  pairwell::ThreadPool workers;
  pairwell::ZipExtractor extractor(workers, work / "tmp");
  std::vector<double> unpackTimes;
  pairwell::UnpackedArchive unpacked;
  for (int i = 0; i <= options.runs; ++i) {
    ::sync();
    double seconds = secondsOf([&] { unpacked = extractor.extract(zip); });
    if (i > 0) {
      unpackTimes.push_back(seconds);
    }
    if (i < options.runs) {
      pairwell::removeItemIgnoringFailure(unpacked.folder->path());
      unpacked.folder->release();
    }
  }
  fs::path copyOut = work / "cp-out";
  double copy = medianSeconds({"cp", "-r", unpacked.folder->path().string(), copyOut.string()},
                              options.runs, [&] { fs::remove_all(copyOut); });
  double unpack = median(unpackTimes);
  std::printf("unpacking alone (in-process): %.3f s; cp -r of the unpacked files: %.3f s\n", unpack,
              copy);
  report("unpacking alone / cp -r", unpack / copy, "target <= 2");
  pairwell::removeItemIgnoringFailure(unpacked.folder->path());
  unpacked.folder->release();
  fs::remove_all(copyOut);
  fs::remove_all(bsdtarOut);
  fs::remove(zip);

  // 3. Growth with the number of files.
  if (options.small > 0 && options.large > 0) {
    makeTinyCorpus(work / "small", options.small);
    makeTinyCorpus(work / "large", options.large);
    int runs = std::max(1, options.runs / 2);
    double small = medianSeconds({options.pairwell, "--scan", (work / "small").string()}, runs);
    double large = medianSeconds({options.pairwell, "--scan", (work / "large").string()}, runs);
    std::printf("\n%d tiny pairs: %.3f s; %d tiny pairs: %.3f s\n", options.small, small,
                options.large, large);
    report("time growth for 10 times the files", large / small, "target <= 12");
  }

  // 4. Peak memory with a 2 GiB movie, in a folder (sparse on disk, every byte still read) and
  // stored in a ZIP (every byte unpacked and searched).
  fs::path big = work / "big";
  writeFile(big / "IMG_9.JPG", "Exif " + uuidFor(9));
  writeSparse(big / "IMG_9.MOV", 2LL << 30, uuidFor(9));
  Outcome folderMemory = run({options.pairwell, "--scan", big.string()});
  std::printf(
      "\nscanning a folder with a 2 GiB movie: %.3f s, peak memory %.1f MiB "
      "(target < 64 MiB), status %d\n",
      folderMemory.seconds, folderMemory.peakKiB / 1024.0, folderMemory.status);
  fs::path bigZip = work / "big.zip";
  run({"bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", bigZip.string(),
       "-C", big.string(), "IMG_9.JPG", "IMG_9.MOV"});
  fs::remove_all(big);
  Outcome zipMemory = run({options.pairwell, "--scan", bigZip.string()});
  std::printf(
      "scanning a stored ZIP with a 2 GiB movie: %.3f s, peak memory %.1f MiB "
      "(target < 64 MiB), status %d\n",
      zipMemory.seconds, zipMemory.peakKiB / 1024.0, zipMemory.status);

  fs::remove_all(work);
  return 0;
}
