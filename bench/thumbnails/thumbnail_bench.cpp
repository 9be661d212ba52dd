// Makes the thumbnails of every still in a folder the way the library window does (the loader on
// the program's pool of workers, into a fresh freedesktop cache), in ROUNDS rounds (default 5),
// each beside the reference: libheif alone decoding the embedded thumbnails the loader would
// choose, on as many threads as the loader runs at once. Prints each round's seconds and
// processor seconds, the medians of the rounds' ratios, then how long the same thumbnails take
// from the cache, as at the next start, how many stills were decoded each time, and the mean size
// of the thumbnails written.
//   pairwell_thumbnail_bench STILLS_FOLDER CACHE_FOLDER [ROUNDS]
#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "base/thread_pool.h"
#include "platform/queues/qt_main_queue.h"
#include "thumbnails/thumbnail_loader.h"

using namespace pairwell;

namespace {

// The processor seconds this process has used so far, on every thread: unlike the wall clock, it
// hardly moves with what other programs on the machine do.
double processorSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct Timed {
  double seconds = 0;
  double processor = 0;
  std::size_t decodes = 0;
};

// Asks for every thumbnail and waits for all of them.
Timed makeAll(const std::vector<QByteArray>& stills, const std::filesystem::path& cache,
              ThreadPool& workers) {
  auto start = std::chrono::steady_clock::now();
  double processorAtStart = processorSeconds();
  queues::QtMainQueue mainQueue;
  thumbnails::ThumbnailLoader loader(workers, mainQueue, thumbnails::ThumbnailCache(cache),
                                     thumbnails::ThumbnailSize::large, 96 * 1024 * 1024);
  std::size_t ready = 0;
  QEventLoop loop;
  QObject::connect(&loader, &thumbnails::ThumbnailLoader::thumbnailReady, &loop, [&] {
    if (++ready == stills.size()) {
      loop.quit();
    }
  });
  for (const QByteArray& still : stills) {
    loader.thumbnail(still);
  }
  loop.exec();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), processorSeconds() - processorAtStart, loader.decodedCount()};
}

// Decodes the smallest embedded thumbnail of at least 256 pixels (else the picture) of `still`
// as RGB, the way the loader does, and drops it.
void decodeWithLibheifAlone(const QByteArray& still) {
  heif_context* context = heif_context_alloc();
  heif_image_handle* primary = nullptr;
  if (heif_context_read_from_file(context, still.constData(), nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok) {
    heif_image_handle* chosen = nullptr;
    std::vector<heif_item_id> ids(
        static_cast<std::size_t>(heif_image_handle_get_number_of_thumbnails(primary)));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), static_cast<int>(ids.size()));
    for (heif_item_id id : ids) {
      heif_image_handle* thumbnail = nullptr;
      heif_image_handle_get_thumbnail(primary, id, &thumbnail);
      if (chosen == nullptr && std::max(heif_image_handle_get_width(thumbnail),
                                        heif_image_handle_get_height(thumbnail)) >= 256) {
        chosen = thumbnail;
      } else {
        heif_image_handle_release(thumbnail);
      }
    }
    heif_image* image = nullptr;
    heif_decode_image(chosen != nullptr ? chosen : primary, &image, heif_colorspace_RGB,
                      heif_chroma_interleaved_RGB, nullptr);
    heif_image_release(image);
    if (chosen != nullptr) {
      heif_image_handle_release(chosen);
    }
    heif_image_handle_release(primary);
  }
  heif_context_free(context);
}

Timed libheifAlone(const std::vector<QByteArray>& stills) {
  auto start = std::chrono::steady_clock::now();
  double processorAtStart = processorSeconds();
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < ThreadPool::parallelism(); ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < stills.size(); i = next++) {
        decodeWithLibheifAlone(stills[i]);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), processorSeconds() - processorAtStart, stills.size()};
}

// The mean size in bytes of the PNG files in `folder`.
double meanFileSize(const std::filesystem::path& folder) {
  std::uintmax_t total = 0;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    total += entry.file_size();
    ++count;
  }
  return count == 0 ? 0 : static_cast<double>(total) / static_cast<double>(count);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s STILLS_FOLDER CACHE_FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  int rounds = argc == 4 ? std::max(std::atoi(argv[3]), 1) : 5;
  QCoreApplication application(argc, argv);
  std::vector<QByteArray> stills;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    stills.push_back(QByteArray::fromStdString(entry.path().native()));
  }
  ThreadPool workers;
  // Once ahead, so both sides find the stills in the page cache.
  libheifAlone(stills);
  // The machine's speed drifts from one second to the next: the two sides take turns, each going
  // first as often as the other, and each figure is the median of the rounds' ratios.
  std::vector<double> wallRatios;
  std::vector<double> processorRatios;
  Timed first;
  for (int round = 0; round < rounds; ++round) {
    Timed reference;
    std::filesystem::remove_all(argv[2]);
    if (round % 2 == 0) {
      reference = libheifAlone(stills);
      first = makeAll(stills, argv[2], workers);
    } else {
      first = makeAll(stills, argv[2], workers);
      reference = libheifAlone(stills);
    }
    std::printf("round\t%d\t%.3f\t%.3f\t%.3f\t%.3f\n", round + 1, first.seconds, reference.seconds,
                first.processor, reference.processor);
    wallRatios.push_back(first.seconds / reference.seconds);
    processorRatios.push_back(first.processor / reference.processor);
  }
  Timed second = makeAll(stills, argv[2], workers);
  std::printf("ratio\t%.3f\t%.3f\nfirst\t%.3f\t%zu\nsecond\t%.3f\t%zu\nbytes\t%.0f\n",
              median(wallRatios), median(processorRatios), first.seconds, first.decodes,
              second.seconds, second.decodes,
              meanFileSize(std::filesystem::path(argv[2]) / "large"));
  return 0;
}
