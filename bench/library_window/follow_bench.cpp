// "照片" following another program's changes to the library, offscreen (QT_QPA_PLATFORM=offscreen):
//   pairwell_follow_bench LIBRARY COUNT ROUNDS
// makes LIBRARY (which must not be there) with COUNT Live Photos in the day folder "2026-05-01"
// and one in "2026-05-02", opens the window on it and waits until it lists them all; then, ROUNDS
// times, renames the big day folder (to "2026-04-30" and back) and prints "RENAMED MS": the
// milliseconds from the rename to the grid listing every one of them under the new name; and
// moves the lone Live Photo's two files into the other small day folder and back, printing "MOVED
// MS" likewise: the change that shows without any folder coming or going, for reference; then
// moves the big day folder into a Trash beside the library, printing "GONE MS" once none of its
// Live Photos is listed, and back, printing "RESTORED MS" once all are again.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QImage>

#include "base/thread_pool.h"
#include "library/store/library_opening.h"
#include "platform/queues/qt_main_queue.h"
#include "support/bench_window.h"
#include "ui/qt/library_grid_model.h"
#include "ui/qt/library_window.h"

using namespace pairwell;
using Clock = std::chrono::steady_clock;

namespace {

// COUNT Live Photos in LIBRARY/2026-05-01 and one in LIBRARY/2026-05-02, each of files of its
// own, and their catalogue as opening makes it.
void makeLibrary(const FileLocation& library, int count) {
  QImage still(64, 48, QImage::Format_RGB32);
  still.fill(Qt::darkCyan);
  std::filesystem::create_directories(library / "2026-05-01");
  std::filesystem::create_directories(library / "2026-05-02");
  std::filesystem::create_directories(library / "2026-05-03");
  FileLocation original = library / "2026-05-02" / "IMG_0.JPG";
  still.save(QString::fromStdString(original.native()), "JPEG");
  std::ofstream(library / "2026-05-02" / "IMG_0.MOV") << "movie 0";
  for (int i = 1; i <= count; ++i) {
    std::string stem = "IMG_" + std::to_string(i);
    std::filesystem::copy_file(original, library / "2026-05-01" / (stem + ".JPG"));
    // Contents of their own: the library keeps one of each Live Photo.
    std::ofstream(library / "2026-05-01" / (stem + ".JPG"), std::ios::app) << stem;
    std::ofstream(library / "2026-05-01" / (stem + ".MOV")) << "movie " << i;
  }
  photos::openLibrary(library, {});
}

// Lets the window work until `done` holds; the milliseconds since `start`, or -1 after a minute.
long long until(LibraryWindow& window, const std::function<bool()>& done, Clock::time_point start) {
  bool met = done();
  QMetaObject::Connection listed =
      QObject::connect(&window, &LibraryWindow::listed, [&] { met = met || done(); });
  while (!met && Clock::now() - start < std::chrono::minutes(1)) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  QObject::disconnect(listed);
  if (!met) {
    return -1;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// How many Live Photos the window lists in the day folder `folder`.
int countIn(LibraryWindow& window, const std::string& folder) {
  int found = 0;
  for (const photos::LibraryItem& item : window.model()->items()) {
    found += item.folder == folder ? 1 : 0;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LIBRARY COUNT ROUNDS\n", argv[0]);
    return 2;
  }
  FileLocation library = std::filesystem::absolute(argv[1]);
  int count = std::stoi(argv[2]);
  int rounds = std::stoi(argv[3]);
  makeLibrary(library, count);

  bench::BenchWindow opened(library);
  LibraryWindow& window = opened.window;
  window.show();
  auto all = [&] { return static_cast<int>(window.model()->items().size()) == count + 1; };
  if (until(window, all, Clock::now()) < 0) {
    std::fprintf(stderr, "the library was not listed\n");
    return 1;
  }
  // The opening's own mending and reading of moments end before anything is timed.
  until(
      window, [] { return false; }, Clock::now() - std::chrono::seconds(58));
  std::string big = "2026-05-01";
  std::string small = "2026-05-02";
  for (int round = 0; round < rounds; ++round) {
    std::string renamed = big == "2026-05-01" ? "2026-04-30" : "2026-05-01";
    Clock::time_point start = Clock::now();
    std::filesystem::rename(library / big, library / renamed);
    long long took = until(
        window, [&] { return countIn(window, renamed) == count && all(); }, start);
    std::printf("RENAMED %lld\n", took);
    big = renamed;

    std::string other = small == "2026-05-02" ? "2026-05-03" : "2026-05-02";
    start = Clock::now();
    for (const char* half : {"IMG_0.JPG", "IMG_0.MOV"}) {
      std::filesystem::rename(library / small / half, library / other / half);
    }
    took = until(
        window, [&] { return countIn(window, other) == 1 && all(); }, start);
    std::printf("MOVED %lld\n", took);
    std::fflush(stdout);
    small = other;

    FileLocation trashed = library.parent_path() / "Trash" / big;
    std::filesystem::create_directories(trashed.parent_path());
    start = Clock::now();
    std::filesystem::rename(library / big, trashed);
    took = until(
        window, [&] { return window.model()->items().size() == 1; }, start);
    std::printf("GONE %lld\n", took);
    start = Clock::now();
    std::filesystem::rename(trashed, library / big);
    took = until(
        window, [&] { return countIn(window, big) == count && all(); }, start);
    std::printf("RESTORED %lld\n", took);
    std::fflush(stdout);
  }
  return 0;
}
