// Benchmarks of the photo library, each against a reference measured in the same run:
//
//   pairwell_library_bench durable  [pairs] [work folder]   import vs cp -r + sync
//   pairwell_library_bench reimport [pairs] [work folder]   re-import vs first import
//   pairwell_library_bench zip      [pairs] [work folder]   pairwell --import of a stored ZIP
//                                                            vs bsdtar -x + sync
//   pairwell_library_bench names    [pairs] [work folder]   2n vs n pairs sharing one name
//   pairwell_library_bench many     [pairs] [work folder]   peak memory of pairwell --import
//   pairwell_library_bench crowded  [pairs] [work folder]   pairwell --import of one new pair
//                                                            taken on the day of a day folder
//                                                            of many Live Photos (today's, then
//                                                            an older one) vs into an empty
//                                                            library, warm and from a cold
//                                                            cache
//   pairwell_library_bench neighbour [rounds] [work folder] pairwell --import of one new pair
//                                                            while another process writes
//                                                            gigabytes to the same disk vs quiet
//
// "zip", "many", "crowded" and "neighbour" run the program given by PAIRWELL (default: pairwell
// beside this benchmark's build folder).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <libexif/exif-data.h>

#include "library/photos_importer.h"
#include "library/store/disk_photo_library.h"
#include "platform/queues/run_loop_queue.h"
#include "support/child_runs.h"

namespace {

using namespace pairwell::bench;
namespace fs = std::filesystem;

constexpr std::size_t kPhotoBytes = 2'000'000;
constexpr std::size_t kMovieBytes = 3'000'000;

// `size` bytes: `header`, then bytes that no file system or copy path can compress or
// deduplicate.
void writeRandomFile(const fs::path& path, std::size_t size, std::uint64_t& state,
                     const std::string& header = {}) {
  std::vector<std::uint64_t> words((size - header.size() + 7) / 8);
  for (std::uint64_t& word : words) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    word = state;
  }
  std::ofstream(path, std::ios::binary)
      .write(header.data(), static_cast<std::streamsize>(header.size()))
      .write(reinterpret_cast<const char*>(words.data()),
             static_cast<std::streamsize>(size - header.size()));
}

double timeSync() {
  Clock::time_point start = Clock::now();
  sync();
  return secondsSince(start);
}

// Imports `pairs` into `library` through the writer; returns the seconds until the result.
double timeImport(const std::vector<pairwell::LivePhotoPair>& pairs, const fs::path& library,
                  std::size_t* keptCount = nullptr) {
  pairwell::queues::RunLoopQueue mainQueue;
  pairwell::ThreadPool workers;
  pairwell::photos::DiskPhotoLibrary photos(library, workers);
  pairwell::PhotosImporter importer(photos, mainQueue);
  std::optional<pairwell::ImportResult> result;
  Clock::time_point start = Clock::now();
  importer.importPairs(pairs, [&](pairwell::ImportResult delivered) { result = delivered; });
  mainQueue.runUntil([&] { return result.has_value(); });
  double seconds = secondsSince(start);
  if (!result->succeeded() || result->count() != static_cast<std::int64_t>(pairs.size())) {
    die("import failed: " + result->errorDescription());
  }
  if (keptCount != nullptr) {
    *keptCount = static_cast<std::size_t>(std::count_if(
        result->placements().begin(), result->placements().end(), [](const auto& asset) {
          return asset.outcome == pairwell::photos::Placement::Outcome::kept;
        }));
  }
  return seconds;
}

// `count` pairs "IMG_nnnnn.JPG" + ".MOV" of random bytes in `folder`.
std::vector<pairwell::LivePhotoPair> makePairs(const fs::path& folder, std::size_t count,
                                               std::size_t photoBytes, std::size_t movieBytes,
                                               std::uint64_t seed = 0) {
  fs::create_directories(folder);
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ (seed * 0xBF58476D1CE4E5B9ull);
  std::vector<pairwell::LivePhotoPair> pairs;
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05zu", i);
    fs::path photo = folder / (std::string(name) + ".JPG");
    fs::path movie = folder / (std::string(name) + ".MOV");
    writeRandomFile(photo, photoBytes, state);
    writeRandomFile(movie, movieBytes, state);
    pairs.push_back({photo, movie, std::nullopt});
  }
  return pairs;
}

struct ExifDataUnref {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The Exif block (starting with "Exif\0\0") of a still taken at `clock` ("YYYY:MM:DD HH:MM:SS")
// where the clocks are `offset` ("+HH:MM") from UTC.
std::string exifBlock(const std::string& clock, const std::string& offset) {
  std::unique_ptr<ExifData, ExifDataUnref> exif(exif_data_new());
  exif_data_set_byte_order(exif.get(), EXIF_BYTE_ORDER_INTEL);
  ExifMem* memory = exif_mem_new_default();
  for (auto [tag, text] : {std::pair(EXIF_TAG_DATE_TIME_ORIGINAL, clock),
                           std::pair(EXIF_TAG_OFFSET_TIME_ORIGINAL, offset)}) {
    ExifEntry* entry = exif_entry_new_mem(memory);
    entry->tag = tag;
    entry->format = EXIF_FORMAT_ASCII;
    entry->components = text.size() + 1;
    entry->size = static_cast<unsigned int>(text.size() + 1);
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(memory, entry->size));
    std::memcpy(entry->data, text.c_str(), entry->size);
    exif_content_add_entry(exif->ifd[EXIF_IFD_EXIF], entry);
    exif_entry_unref(entry);
  }
  exif_mem_unref(memory);
  unsigned char* data = nullptr;
  unsigned int size = 0;
  exif_data_save_data(exif.get(), &data, &size);
  std::string block(reinterpret_cast<const char*>(data), size);
  std::free(data);
  return block;
}

// A new pair "IMG_00000.JPG" + ".MOV" in `folder`, taken at noon on `day` ("YYYY-MM-DD"): the
// photo's Exif says when, with its time zone as a phone writes it (so the movie is not read);
// random bytes follow, to 2 MB, and fill the 3 MB movie.
fs::path makeDatedPair(const fs::path& folder, const std::string& day, std::uint64_t seed) {
  std::string clock = day + " 12:00:00";
  std::replace(clock.begin(), clock.end(), '-', ':');
  std::string block = exifBlock(clock, "+01:00");
  std::size_t length = block.size() + 2;
  std::string header = {'\xFF',
                        '\xD8',
                        '\xFF',
                        '\xE1',
                        static_cast<char>(length >> 8),
                        static_cast<char>(length & 0xFF)};
  header += block;
  fs::create_directories(folder);
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ (seed * 0xBF58476D1CE4E5B9ull);
  writeRandomFile(folder / "IMG_00000.JPG", kPhotoBytes, state, header);
  writeRandomFile(folder / "IMG_00000.MOV", kMovieBytes, state);
  return folder;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::size_t filesBelow(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    count += entry.is_regular_file() ? 1 : 0;
  }
  return count;
}

fs::path pairwellProgram(const char* self) {
  if (const char* given = std::getenv("PAIRWELL")) {
    return given;
  }
  return fs::canonical(fs::path(self)).parent_path().parent_path().parent_path() / "pairwell";
}

// Rounds of the durable import against cp -r + sync, each pair of runs side by side.
constexpr int kDurableRounds = 5;

void durable(std::size_t count, const fs::path& work) {
  std::vector<pairwell::LivePhotoPair> pairs =
      makePairs(work / "in", count, kPhotoBytes, kMovieBytes);
  std::vector<double> copies;
  std::vector<double> imports;
  std::vector<double> copyCpu;
  std::vector<double> importCpu;
  for (int round = 0; round < kDurableRounds; ++round) {
    auto runCp = [&] {
      sync();
      ChildRun cp = run({"cp", "-r", (work / "in").native(), (work / "cp").native()});
      copies.push_back(cp.seconds + timeSync());
      copyCpu.push_back(cp.cpuSeconds);
      fs::remove_all(work / "cp");
    };
    auto runImport = [&] {
      sync();
      double cpuBefore = cpuSecondsOfThisProcess();
      imports.push_back(timeImport(pairs, work / "library"));
      importCpu.push_back(cpuSecondsOfThisProcess() - cpuBefore);
      fs::remove_all(work / "library");
    };
    // Alternating which goes first keeps a slow start of the disk from always hitting one side.
    if (round % 2 == 0) {
      runCp();
      runImport();
    } else {
      runImport();
      runCp();
    }
    std::printf(
        "  round %d: cp -r + sync %.3f s (processor %.3f s), import %.3f s (processor %.3f s)\n",
        round + 1, copies.back(), copyCpu.back(), imports.back(), importCpu.back());
  }
  // Each round's two runs meet the same state of the disk, whose speed wanders by a third from
  // minute to minute here; the median of the rounds' ratios is the figure least moved by that.
  std::vector<double> ratios;
  for (std::size_t i = 0; i < imports.size(); ++i) {
    ratios.push_back(imports[i] / copies[i]);
  }
  std::printf("durable import of %zu pairs / (cp -r + sync) = %.2f (target at most 1.0)\n", count,
              median(ratios));
}

void reimport(std::size_t count, const fs::path& work) {
  std::vector<pairwell::LivePhotoPair> pairs =
      makePairs(work / "in", count, kPhotoBytes, kMovieBytes);
  std::vector<double> firsts;
  std::vector<double> agains;
  for (int round = 0; round < 3; ++round) {
    sync();
    firsts.push_back(timeImport(pairs, work / "library"));
    std::size_t files = filesBelow(work / "library");
    sync();
    std::size_t kept = 0;
    agains.push_back(timeImport(pairs, work / "library", &kept));
    if (kept != count || filesBelow(work / "library") != files) {
      die("the re-import wrote files");
    }
    fs::remove_all(work / "library");
    std::printf("  round %d: first %.3f s, again %.3f s\n", round + 1, firsts.back(),
                agains.back());
  }
  std::printf("re-import of %zu pairs / first import = %.2f (target at most 0.4), no file added\n",
              count, median(agains) / median(firsts));
}

void zip(std::size_t count, const fs::path& work, const fs::path& program) {
  makePairs(work / "in", count, kPhotoBytes, kMovieBytes);
  fs::path archive = work / "live.zip";
  run({"bsdtar", "--format", "zip", "--options", "zip:compression=store", "-C",
       (work / "in").native(), "-cf", archive.native(), "."});
  fs::create_directories(work / "tmp");
  std::vector<double> unpacks;
  std::vector<double> imports;
  for (int round = 0; round < 3; ++round) {
    sync();
    fs::create_directories(work / "x");
    double unpack =
        run({"bsdtar", "-x", "-C", (work / "x").native(), "-f", archive.native()}).seconds;
    unpacks.push_back(unpack + timeSync());
    fs::remove_all(work / "x");
    sync();
    imports.push_back(run({program.native(), "--import", archive.native()},
                          {"HOME=" + (work / "home").native(), "TMPDIR=" + (work / "tmp").native(),
                           "XDG_CONFIG_HOME=" + (work / "config").native()})
                          .seconds);
    fs::remove_all(work / "home");
    std::printf("  round %d: bsdtar -x + sync %.3f s, pairwell --import %.3f s\n", round + 1,
                unpacks.back(), imports.back());
  }
  std::printf(
      "pairwell --import of a stored ZIP of %zu pairs / (bsdtar -x + sync) = %.2f (target at most "
      "1.2)\n",
      count, median(imports) / median(unpacks));
}

void names(std::size_t count, const fs::path& work) {
  auto timeSameName = [&](std::size_t n) {
    std::vector<pairwell::LivePhotoPair> pairs;
    for (std::size_t i = 0; i < n; ++i) {
      fs::path folder = work / "in" / std::to_string(i);
      fs::create_directories(folder);
      std::ofstream(folder / "IMG_0001.JPG") << "photo " << i;
      std::ofstream(folder / "IMG_0001.MOV") << "movie " << i;
      pairs.push_back({folder / "IMG_0001.JPG", folder / "IMG_0001.MOV", std::nullopt});
    }
    sync();
    double seconds = timeImport(pairs, work / "library");
    fs::remove_all(work / "library");
    fs::remove_all(work / "in");
    return seconds;
  };
  std::vector<double> ratios;
  for (int round = 0; round < 3; ++round) {
    double single = timeSameName(count);
    double twice = timeSameName(2 * count);
    ratios.push_back(twice / single);
    std::printf("  round %d: %zu pairs %.3f s, %zu pairs %.3f s\n", round + 1, count, single,
                2 * count, twice);
  }
  std::printf("%zu pairs sharing one name / %zu = %.2f (target at most 2.6)\n", 2 * count, count,
              median(ratios));
}

// Writes `count` tiny pairs below `in`, a thousand a folder; returns them.
std::vector<pairwell::LivePhotoPair> writeTinyPairs(const fs::path& in, std::size_t count) {
  std::vector<pairwell::LivePhotoPair> pairs;
  for (std::size_t i = 0; i < count; ++i) {
    fs::path folder = in / std::to_string(i / 1000);
    if (i % 1000 == 0) {
      fs::create_directories(folder);
    }
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%06zu", i);
    fs::path photo = folder / (std::string(name) + ".JPG");
    fs::path video = folder / (std::string(name) + ".MOV");
    std::ofstream(photo) << "photo " << i;
    std::ofstream(video) << "movie " << i;
    pairs.push_back({photo, video, std::nullopt});
  }
  return pairs;
}

void many(std::size_t count, const fs::path& work, const fs::path& program) {
  fs::path in = work / "in";
  writeTinyPairs(in, count);
  ChildRun import = run({program.native(), "--import", in.native()},
                        {"HOME=" + (work / "home").native(), "TMPDIR=" + work.native(),
                         "XDG_CONFIG_HOME=" + (work / "config").native()});
  std::printf("%zu tiny pairs in one change set: %.1f s, peak memory %.1f MiB (target under 256)\n",
              count, import.seconds, static_cast<double>(import.peakKiB) / 1024.0);
}

// The environment that makes `pairwell --import` write into `home`/Pictures/Pairwell.
std::vector<std::string> homeIn(const fs::path& home) {
  return {"HOME=" + home.native(), "XDG_CONFIG_HOME=" + (home / "config").native(),
          "TMPDIR=" + (home / "tmp").native()};
}

// Whether this process may empty the system's file cache (it runs as root).
bool canDropCaches() {
  return ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
}

void dropCaches() {
  sync();
  std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
}

// Puts `count` tiny Live Photos into `home`'s library, as one import of the user's would: all in
// the day folder of today, as their stills carry no date and were written just now.
void fillLibrary(const fs::path& home, std::size_t count, const fs::path& scratch) {
  timeImport(writeTinyPairs(scratch, count), home / "Pictures" / "Pairwell");
  fs::remove_all(scratch);
}

// The name of the one day folder of the library in `library`.
std::string onlyDayFolder(const fs::path& library) {
  std::vector<std::string> days;
  for (const auto& entry : fs::directory_iterator(library)) {
    if (entry.is_directory() && entry.path().filename() != ".pairwell") {
      days.push_back(entry.path().filename());
    }
  }
  if (days.size() != 1) {
    die("the library in " + library.native() + " has " + std::to_string(days.size()) +
        " day folders, not one");
  }
  return days.front();
}

// One new pair taken on the day whose folder holds `count` Live Photos, against one into an empty
// library; the crowded folder is today's, then an older day's.
void crowded(std::size_t count, const fs::path& work, const fs::path& program) {
  fs::path crowdedHome = work / "crowded";
  fs::path emptyHome = work / "empty";
  for (const fs::path& home : {crowdedHome, emptyHome}) {
    fs::create_directories(home / "tmp");
    fs::create_directories(home / "Pictures" / "Pairwell");
  }
  fs::path library = crowdedHome / "Pictures" / "Pairwell";
  Clock::time_point start = Clock::now();
  fillLibrary(crowdedHome, count, work / "scratch");
  std::string day = onlyDayFolder(library);
  std::printf("  %zu Live Photos imported into %s in %.1f s\n", count, day.c_str(),
              secondsSince(start));
  std::uint64_t seed = 1;
  auto newPair = [&] {
    std::uint64_t pair = seed++;
    return makeDatedPair(work / ("new-" + std::to_string(pair)), day, pair);
  };
  // Each new pair is filed by its moment: into the crowded folder, never a new one beside it.
  auto checkFiledInto = [&](const fs::path& home) {
    if (home == crowdedHome && onlyDayFolder(library) != day) {
      die("the new pair was not filed into " + day);
    }
  };
  auto importInto = [&](const fs::path& home) {
    fs::path pair = newPair();
    double seconds = run({program.native(), "--import", pair.native()}, homeIn(home)).seconds;
    fs::remove_all(pair);
    checkFiledInto(home);
    return seconds;
  };
  auto measure = [&](const char* where) {
    std::vector<double> ratios;
    std::vector<double> crowdedTimes;
    for (int round = 0; round < 5; ++round) {
      sync();
      double intoCrowded = importInto(crowdedHome);
      sync();
      double intoEmpty = importInto(emptyHome);
      ratios.push_back(intoCrowded / intoEmpty);
      crowdedTimes.push_back(intoCrowded);
      std::printf("  round %d: into the crowded library %.3f s, into the empty one %.3f s\n",
                  round + 1, intoCrowded, intoEmpty);
    }
    std::printf(
        "one new pair taken on the day of %zu Live Photos in %s / into an empty library, warm = "
        "%.2f (%.3f s; target at most 2)\n",
        count, where, median(ratios), median(crowdedTimes));
    if (!canDropCaches()) {
      std::printf("  (cold cache not measured: the system's cache cannot be emptied here)\n");
      return;
    }
    std::vector<double> cold;
    std::vector<double> coldEmpty;
    for (const fs::path& home :
         {crowdedHome, emptyHome, crowdedHome, emptyHome, crowdedHome, emptyHome}) {
      fs::path pair = newPair();
      dropCaches();
      double seconds = run({program.native(), "--import", pair.native()}, homeIn(home)).seconds;
      fs::remove_all(pair);
      checkFiledInto(home);
      (home == crowdedHome ? cold : coldEmpty).push_back(seconds);
      if (home == emptyHome) {
        std::printf("  cold round %zu: crowded %.3f s, empty %.3f s\n", cold.size(), cold.back(),
                    coldEmpty.back());
      }
    }
    std::printf(
        "one new pair taken on the day of %zu Live Photos in %s, cold cache: %.3f s (target at "
        "most 0.5; empty library %.3f s)\n",
        count, where, median(cold), median(coldEmpty));
  };
  measure("today's day folder");
  // The same Live Photos on an older day: the folder is renamed, which the next import notices by
  // itself (not timed), and the new pairs are taken on that day.
  day = "2020-01-01";
  fs::rename(library / onlyDayFolder(library), library / day);
  importInto(crowdedHome);
  measure("an older day folder");
}

// How many bytes of the system's cache wait to be written to disk.
std::uint64_t dirtyBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.starts_with("Dirty:")) {
      return std::stoull(line.substr(6)) << 10;
    }
  }
  return 0;
}

// One new pair while another process writes gigabytes to the same file system, against one on a
// quiet disk.
void neighbour(std::size_t rounds, const fs::path& work, const fs::path& program) {
  fs::path home = work / "home";
  fs::create_directories(home / "tmp");
  std::uint64_t seed = 1;
  auto importOne = [&] {
    fs::path pair = work / ("new-" + std::to_string(seed));
    makePairs(pair, 1, kPhotoBytes, kMovieBytes, seed++);
    double seconds = run({program.native(), "--import", pair.native()}, homeIn(home)).seconds;
    fs::remove_all(pair);
    return seconds;
  };
  importOne();  // the library is made
  std::vector<double> quiet;
  std::vector<double> busy;
  std::string writer = "while :; do dd if=/dev/zero of='" + (work / "neighbour").native() +
                       "' bs=1M count=3072 status=none; done";
  for (std::size_t round = 0; round < rounds; ++round) {
    sync();
    quiet.push_back(importOne());
    pid_t child = 0;
    std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), writer.data(),
                               nullptr};
    if (posix_spawnp(&child, "sh", nullptr, nullptr, argv.data(), environ) != 0) {
      die("cannot start the neighbour");
    }
    // Let it get going: half a gigabyte waiting to be written (or what the system lets wait).
    Clock::time_point started = Clock::now();
    while (dirtyBytes() < (std::uint64_t{512} << 20) && secondsSince(started) < 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("  %.0f MB waiting to be written\n", static_cast<double>(dirtyBytes()) / 1e6);
    busy.push_back(importOne());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::printf("  round %zu: quiet %.3f s, beside the writer %.3f s\n", round + 1, quiet.back(),
                busy.back());
    fs::remove(work / "neighbour");
  }
  std::printf(
      "one new pair beside a process writing gigabytes / on a quiet disk = %.2f (target at most "
      "2)\n",
      median(busy) / median(quiet));
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  std::size_t count = argc > 2 ? std::stoul(argv[2]) : 0;
  fs::path base = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
  std::string pattern = (base / "pairwell-bench-XXXXXX").native();
  if (mkdtemp(pattern.data()) == nullptr) {
    die("cannot make a work folder in " + base.native());
  }
  fs::path work = pattern;
  if (what == "durable") {
    durable(count > 0 ? count : 300, work);
  } else if (what == "reimport") {
    reimport(count > 0 ? count : 500, work);
  } else if (what == "zip") {
    zip(count > 0 ? count : 300, work, pairwellProgram(argv[0]));
  } else if (what == "names") {
    names(count > 0 ? count : 2000, work);
  } else if (what == "many") {
    many(count > 0 ? count : 100000, work, pairwellProgram(argv[0]));
  } else if (what == "crowded") {
    crowded(count > 0 ? count : 100000, work, pairwellProgram(argv[0]));
  } else if (what == "neighbour") {
    neighbour(count > 0 ? count : 5, work, pairwellProgram(argv[0]));
  } else {
    fs::remove_all(work);
    die("usage: pairwell_library_bench durable|reimport|zip|names|many|crowded|neighbour [pairs] "
        "[work folder]");
  }
  fs::remove_all(work);
  return 0;
}
