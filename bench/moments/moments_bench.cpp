// Filing Live Photos under the day they were taken, against references measured in the same run:
//
//   pairwell_moments_bench import PAIRS_FOLDER [pairs] [rounds] [work folder]
//       a durable import of the first `pairs` (300) Live Photos of PAIRS_FOLDER into a new
//       library, each into the folder of its day, against the same import with the moments not
//       read (all under the import's day) and against cp -r + sync of the same files, `rounds`
//       (12) rounds of the three side by side, their order turning
//   pairwell_moments_bench previous PAIRS_FOLDER COUNT LIBRARY
//       makes LIBRARY a library as the previous version of the program left it: the first COUNT
//       Live Photos of PAIRS_FOLDER in the day folder of their import, their moments unknown, the
//       catalogue of version 2 (not timed)
//   pairwell_moments_bench bring-forward LIBRARY [rounds]
//       the moments of such a library read and recorded (bringMomentsForward, as "照片" and
//       `pairwell --list` do on the first open), against exiftool -fast2 reading every file's
//       DateTimeOriginal, `rounds` (5) rounds on a warm cache, the previous catalogue put back
//       before each; leaves the library brought forward
//
// PAIRS_FOLDER holds STEM.HEIC or STEM.JPG beside STEM.MOV (see dated_live_photos.sh).

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/calendar_day.h"
#include "library/photos_importer.h"
#include "library/store/catalogue.h"
#include "library/store/catalogue_reader.h"
#include "library/store/disk_photo_library.h"
#include "library/store/library_listing.h"
#include "library/store/library_opening.h"
#include "platform/queues/run_loop_queue.h"
#include "support/child_runs.h"

namespace {

using namespace pairwell::bench;
namespace fs = std::filesystem;
using pairwell::LivePhotoPair;
using pairwell::photos::MomentReading;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The Live Photos of `folder` (STEM.HEIC or STEM.JPG beside STEM.MOV), the first `count` by name.
std::vector<LivePhotoPair> livePhotosIn(const fs::path& folder, std::size_t count,
                                        pairwell::Unpacked unpacked = pairwell::Unpacked::no) {
  std::vector<fs::path> stills;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string extension = entry.path().extension();
    if (extension == ".HEIC" || extension == ".JPG") {
      stills.push_back(entry.path());
    }
  }
  std::sort(stills.begin(), stills.end());
  if (stills.size() < count) {
    die(folder.native() + " holds " + std::to_string(stills.size()) + " Live Photos, not " +
        std::to_string(count));
  }
  stills.resize(count);
  std::vector<LivePhotoPair> pairs;
  for (const fs::path& still : stills) {
    fs::path movie = still;
    movie.replace_extension(".MOV");
    pairs.push_back({still, movie, std::nullopt, {nullptr, unpacked}, {nullptr, unpacked}});
  }
  return pairs;
}

// Imports `pairs` into a new library in `library`, reading their moments or not; the seconds
// until the result.
double timeImport(const std::vector<LivePhotoPair>& pairs, const fs::path& library,
                  MomentReading moments) {
  pairwell::queues::RunLoopQueue mainQueue;
  pairwell::ThreadPool workers;
  pairwell::photos::DiskPhotoLibrary photos(library, workers, {}, moments);
  pairwell::PhotosImporter importer(photos, mainQueue);
  std::optional<pairwell::ImportResult> result;
  Clock::time_point start = Clock::now();
  importer.importPairs(pairs, [&](pairwell::ImportResult delivered) { result = delivered; });
  mainQueue.runUntil([&] { return result.has_value(); });
  double seconds = secondsSince(start);
  if (!result->succeeded() || result->count() != static_cast<std::int64_t>(pairs.size())) {
    die("import failed: " + result->errorDescription());
  }
  return seconds;
}

// The day folders of the library in `library`.
std::size_t dayFoldersIn(const fs::path& library) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(library)) {
    count += entry.is_directory() && entry.path().filename() != ".pairwell" ? 1 : 0;
  }
  return count;
}

// One side of the import measurement: what it is called and how one run of it goes.
struct Side {
  const char* name;
  std::function<void()> once;
  std::vector<double> seconds;
  std::vector<double> cpuSeconds;
};

void import(const fs::path& pairsFolder, std::size_t count, int rounds, const fs::path& work) {
  // The sources in a folder of their own, so that cp -r copies the same files as the import.
  fs::path in = work / "in";
  fs::create_directories(in);
  std::vector<LivePhotoPair> pairs;
  for (LivePhotoPair pair : livePhotosIn(pairsFolder, count)) {
    for (fs::path* half : {&pair.photo, &pair.video}) {
      fs::copy_file(*half, in / half->filename());
      *half = in / half->filename();
    }
    pairs.push_back(pair);
  }
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(in)) {
    bytes += entry.file_size();
  }
  fs::path library = work / "library";
  std::size_t dayFolders = 0;
  auto importSide = [&](MomentReading moments, std::size_t* folders) {
    double cpuBefore = cpuSecondsOfThisProcess();
    double seconds = timeImport(pairs, library, moments);
    double cpuSeconds = cpuSecondsOfThisProcess() - cpuBefore;
    if (folders != nullptr) {
      *folders = dayFoldersIn(library);
    }
    fs::remove_all(library);
    return std::pair(seconds, cpuSeconds);
  };
  std::vector<Side> sides(3);
  sides[0].name = "cp -r + sync";
  sides[0].once = [&] {
    ChildRun cp = run({"cp", "-r", in.native(), (work / "cp").native()});
    Clock::time_point start = Clock::now();
    sync();
    sides[0].seconds.push_back(cp.seconds + secondsSince(start));
    sides[0].cpuSeconds.push_back(cp.cpuSeconds);
    fs::remove_all(work / "cp");
  };
  sides[1].name = "import";
  sides[1].once = [&] {
    auto [seconds, cpuSeconds] = importSide(MomentReading::read, &dayFolders);
    sides[1].seconds.push_back(seconds);
    sides[1].cpuSeconds.push_back(cpuSeconds);
  };
  sides[2].name = "moments skipped";
  sides[2].once = [&] {
    auto [seconds, cpuSeconds] = importSide(MomentReading::skip, nullptr);
    sides[2].seconds.push_back(seconds);
    sides[2].cpuSeconds.push_back(cpuSeconds);
  };
  std::printf("  %zu Live Photos, %.0f MB\n", count, static_cast<double>(bytes) / 1e6);
  // The disk's speed wanders from minute to minute here: the three go side by side in every
  // round, each order as often as the others, and each figure is the median of the rounds'
  // ratios.
  std::vector<int> order = {0, 1, 2};
  for (int round = 0; round < rounds; ++round) {
    for (int side : order) {
      sync();
      sides[side].once();
    }
    std::printf("  round %2d:", round + 1);
    for (const Side& side : sides) {
      std::printf("  %s %.3f s (processor %.3f s)", side.name, side.seconds.back(),
                  side.cpuSeconds.back());
    }
    std::printf("\n");
    std::next_permutation(order.begin(), order.end());
  }
  std::vector<double> againstCopy;
  std::vector<double> againstSkipped;
  std::vector<double> processorAgainstSkipped;
  for (int round = 0; round < rounds; ++round) {
    againstCopy.push_back(sides[1].seconds[round] / sides[0].seconds[round]);
    againstSkipped.push_back(sides[1].seconds[round] / sides[2].seconds[round]);
    processorAgainstSkipped.push_back(sides[1].cpuSeconds[round] / sides[2].cpuSeconds[round]);
  }
  double extraProcessor = median(sides[1].cpuSeconds) - median(sides[2].cpuSeconds);
  std::printf("  the import placed them into %zu day folders, with the moments skipped into 1\n",
              dayFolders);
  std::printf(
      "durable import of %zu dated Live Photos / (cp -r + sync) = %.2f (target at most 1.0)\n",
      count, median(againstCopy));
  std::printf(
      "durable import reading the moments / with the moments skipped = %.3f (target at most "
      "1.03); processor time %.3f, %.0f us more per Live Photo\n",
      median(againstSkipped), median(processorAgainstSkipped),
      extraProcessor * 1e6 / static_cast<double>(count));
}

// What the previous version of the program left: the catalogue without the taken_ columns and
// their indexes, version 2.
void makePreviousVersion(const fs::path& library) {
  pairwell::photos::sqlite::Connection catalogue(pairwell::photos::Catalogue::fileIn(library), {});
  catalogue.execute("DROP INDEX live_photos_by_taken");
  catalogue.execute("DROP INDEX live_photos_without_moments");
  for (const char* column :
       {"taken_clock", "taken_utc", "taken_nanos", "taken_offset", "taken_source"}) {
    catalogue.execute(std::string("ALTER TABLE live_photos DROP COLUMN ") + column);
  }
  catalogue.execute("PRAGMA user_version = 2");
}

void previous(const fs::path& pairsFolder, std::size_t count, const fs::path& library) {
  // The halves are linked into the library where they can be, as an import links its own
  // unpacked copies: the same bytes, without writing gigabytes first.
  std::vector<LivePhotoPair> pairs = livePhotosIn(pairsFolder, count, pairwell::Unpacked::yes);
  fs::create_directories(library);
  double seconds = timeImport(pairs, library, MomentReading::skip);
  if (dayFoldersIn(library) != 1) {
    die("the Live Photos were not imported into one day folder");
  }
  // Opening records the day folder as seen, as the next import or listing of the previous
  // version did; otherwise every first open would list it again.
  pairwell::photos::openLibrary(library, {});
  makePreviousVersion(library);
  std::printf("  a library of the previous version with %zu Live Photos made in %.1f s\n", count,
              seconds);
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void bringForward(const fs::path& library, int rounds) {
  fs::path catalogueFile = pairwell::photos::Catalogue::fileIn(library);
  std::string previousCatalogue = contentsOf(catalogueFile);
  auto putPreviousBack = [&] {
    for (const char* suffix : {"-wal", "-shm"}) {
      fs::remove(catalogueFile.native() + suffix);
    }
    std::ofstream(catalogueFile, std::ios::binary | std::ios::trunc) << previousCatalogue;
  };
  std::vector<std::string> exiftool = {"exiftool",          "-fast2", "-q",
                                       "-DateTimeOriginal", "-r",     library.native()};
  pairwell::ThreadPool workers;
  double firstBatch = 0;
  auto timeBringingForward = [&] {
    Clock::time_point start = Clock::now();
    bool first = true;
    pairwell::photos::bringMomentsForward(library, &workers, {}, [&](std::int64_t, std::int64_t) {
      if (std::exchange(first, false)) {
        firstBatch = secondsSince(start);
      }
    });
    return secondsSince(start);
  };
  // Both read every file's headers once before anything is timed: a warm cache.
  run(exiftool);
  timeBringingForward();
  std::vector<double> references;
  std::vector<double> passes;
  std::vector<double> passCpu;
  std::vector<double> firstBatches;
  for (int round = 0; round < rounds; ++round) {
    putPreviousBack();
    auto timeReference = [&] { references.push_back(run(exiftool).seconds); };
    auto timePass = [&] {
      double cpuBefore = cpuSecondsOfThisProcess();
      passes.push_back(timeBringingForward());
      passCpu.push_back(cpuSecondsOfThisProcess() - cpuBefore);
      firstBatches.push_back(firstBatch);
    };
    if (round % 2 == 0) {
      timeReference();
      timePass();
    } else {
      timePass();
      timeReference();
    }
    std::printf(
        "  round %d: exiftool %.3f s, bringing the moments forward %.3f s (processor %.3f s, the "
        "first batch recorded after %.3f s)\n",
        round + 1, references.back(), passes.back(), passCpu.back(), firstBatches.back());
  }
  std::unique_ptr<pairwell::photos::CatalogueReader> reader =
      pairwell::photos::CatalogueReader::open(library);
  std::vector<pairwell::photos::LibraryItem> items = reader->livePhotos();
  std::set<std::string> days;
  for (const pairwell::photos::LibraryItem& item : items) {
    days.insert(pairwell::isoDayText(item.day));
  }
  std::printf("  %zu Live Photos on %zu days once brought forward\n", items.size(), days.size());
  std::printf(
      "bringing the moments of %zu Live Photos forward / exiftool -fast2 -q -DateTimeOriginal -r, "
      "warm = %.3f (target at most 0.2)\n",
      items.size(), median(passes) / median(references));
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  auto argument = [&](int i, const char* otherwise) -> std::string {
    return argc > i ? argv[i] : otherwise;
  };
  if (what == "import" && argc >= 3) {
    fs::path base = argument(5, fs::temp_directory_path().c_str());
    std::string pattern = (base / "pairwell-moments-bench-XXXXXX").native();
    if (mkdtemp(pattern.data()) == nullptr) {
      die("cannot make a work folder in " + base.native());
    }
    import(argv[2], std::stoul(argument(3, "300")), std::stoi(argument(4, "12")), pattern);
    fs::remove_all(pattern);
    return 0;
  }
  if (what == "previous" && argc == 5) {
    previous(argv[2], std::stoul(argv[3]), argv[4]);
    return 0;
  }
  if (what == "bring-forward" && argc >= 3) {
    bringForward(argv[2], std::stoi(argument(3, "5")));
    return 0;
  }
  die("usage: pairwell_moments_bench import PAIRS_FOLDER [pairs] [rounds] [work folder]\n"
      "       pairwell_moments_bench previous PAIRS_FOLDER COUNT LIBRARY\n"
      "       pairwell_moments_bench bring-forward LIBRARY [rounds]");
}
