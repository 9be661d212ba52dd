// Makes the thumbnails of every still in a folder the way the library window does (the loader on
// the program's pool of workers, into a fresh freedesktop cache), twice: the first time from the
// stills, the second from the cache, as at the next start. Prints the seconds and how many stills
// were decoded each time.
//   pairwell_thumbnail_bench STILLS_FOLDER CACHE_FOLDER
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include "base/thread_pool.h"
#include "platform/queues/qt_main_queue.h"
#include "thumbnails/thumbnail_loader.h"

using namespace pairwell;

namespace {

// Asks for every thumbnail and waits for all of them; returns the seconds and the decodes.
std::pair<double, std::size_t> makeAll(const std::vector<QByteArray>& stills,
                                       const std::filesystem::path& cache, ThreadPool& workers) {
  auto start = std::chrono::steady_clock::now();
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
  return {took.count(), loader.decodedCount()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STILLS_FOLDER CACHE_FOLDER\n", argv[0]);
    return 2;
  }
  QCoreApplication application(argc, argv);
  std::vector<QByteArray> stills;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    stills.push_back(QByteArray::fromStdString(entry.path().native()));
  }
  ThreadPool workers;
  std::filesystem::remove_all(argv[2]);
  auto [first, firstDecodes] = makeAll(stills, argv[2], workers);
  auto [second, secondDecodes] = makeAll(stills, argv[2], workers);
  std::printf("first\t%.3f\t%zu\nsecond\t%.3f\t%zu\n", first, firstDecodes, second, secondDecodes);
  return 0;
}
