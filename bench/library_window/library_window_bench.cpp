// The library window at scale, offscreen (QT_QPA_PLATFORM=offscreen):
//   make LIBRARY COUNT        a library of COUNT Live Photos (tiny stills, 100 a day) and the
//                             freedesktop thumbnails of all of them in $XDG_CACHE_HOME
//   thumbnails LIBRARY        the freedesktop thumbnails of every Live Photo of an existing
//                             library in $XDG_CACHE_HOME (a picture of one colour each)
//   first-screen LIBRARY      milliseconds from making the window to its first screen: the
//                             catalogue listed and every square in view painted with its thumbnail
//                             (or, when LIBRARY is not there, the empty library's text)
//   scroll LIBRARY            scrolls from top to bottom a page at a time; prints the longest
//                             stall of the event loop in milliseconds and the peak memory in MiB
//   motion MOVIE              milliseconds from asking to play to the first frame shown
//   first-space LIBRARY       opens the window, presses Space once its first screen shows and
//                             again after that movie ended; prints for each the milliseconds from
//                             the key press to the first frame drawn in the grid, and how many
//                             frames were shown
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include "base/thread_pool.h"
#include "library/store/catalogue.h"
#include "library/store/catalogue_reader.h"
#include "library/store/library_opening.h"
#include "platform/queues/qt_main_queue.h"
#include "support/bench_window.h"
#include "thumbnails/thumbnail_cache.h"
#include "thumbnails/thumbnail_loader.h"
#include "ui/qt/library_grid_model.h"
#include "ui/qt/library_grid_view.h"
#include "ui/qt/library_window.h"
#include "ui/qt/motion_player.h"

using namespace pairwell;

namespace {

long peakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      return std::stol(line.substr(6));
    }
  }
  return 0;
}

// Stores `thumbnail` as the large thumbnail of each of `photos` in the user's cache, on every
// processor.
void cacheThumbnails(const std::vector<FileLocation>& photos, const QImage& thumbnail) {
  ThreadPool workers;
  thumbnails::ThumbnailCache cache = thumbnails::ThumbnailCache::user();
  std::atomic<std::size_t> next{0};
  std::vector<std::shared_ptr<ThreadPool::Job>> jobs;
  for (std::size_t worker = 0; worker < ThreadPool::parallelism(); ++worker) {
    jobs.push_back(workers.submit([&] {
      for (std::size_t i; (i = next++) < photos.size();) {
        cache.store(*thumbnails::thumbnailKeyOf(photos[i]), thumbnails::ThumbnailSize::large,
                    thumbnail);
      }
    }));
  }
  for (auto& job : jobs) {
    job->wait();
  }
}

int makeLibrary(const FileLocation& library, int count) {
  QImage still(64, 48, QImage::Format_RGB32);
  still.fill(Qt::darkCyan);
  std::filesystem::create_directories(library / ".pairwell");
  FileLocation original = library / ".pairwell" / "still.jpg";
  FileLocation movie = library / ".pairwell" / "movie.mov";
  still.save(QString::fromStdString(original.native()), "JPEG");
  std::ofstream(movie) << "movie";
  // Opening makes the library's work folder and its catalogue, outside the library.
  photos::openLibrary(library, {});
  photos::Catalogue catalogue(photos::Catalogue::fileIn(library), {});
  std::vector<FileLocation> photos;
  {
    photos::sqlite::Transaction transaction(catalogue.connection());
    for (int i = 0; i < count; ++i) {
      int day = i / 100;
      char folder[16];
      std::snprintf(folder, sizeof folder, "%04d-%02d-%02d", 2000 + day / 336, day / 28 % 12 + 1,
                    day % 28 + 1);
      std::string stem = "IMG_" + std::to_string(i);
      // A file takes at most 65,000 links: each day links copies of its own.
      FileLocation dayStill = library / ".pairwell" / (std::string(folder) + ".jpg");
      FileLocation dayMovie = library / ".pairwell" / (std::string(folder) + ".mov");
      if (std::filesystem::create_directories(library / folder)) {
        std::filesystem::copy_file(original, dayStill);
        std::filesystem::copy_file(movie, dayMovie);
      }
      std::filesystem::create_hard_link(dayStill, library / folder / (stem + ".JPG"));
      std::filesystem::create_hard_link(dayMovie, library / folder / (stem + ".MOV"));
      photos::CataloguedLivePhoto row;
      row.folder = folder;
      row.stem = stem;
      row.photoName = stem + ".JPG";
      row.videoName = stem + ".MOV";
      row.digest = std::to_string(i);
      row.addedAt = 946684800 + i;
      // As every import records it: the catalogue takes no row without its moment.
      row.taken = media::CaptureMoment{
          .utc = {row.addedAt, 0}, .utcOffset = std::nullopt, .clockSeconds = row.addedAt};
      catalogue.add(row);
      photos.push_back(library / folder / row.photoName);
    }
    transaction.commit();
  }
  // Opening records each day folder as seen, as the imports that fill a library leave it.
  photos::openLibrary(library, {});
  cacheThumbnails(photos, still.scaled(256, 192));
  return 0;
}

int cacheThumbnailsOf(const FileLocation& library) {
  std::vector<FileLocation> photos;
  for (const photos::LibraryItem& item : photos::CatalogueReader::open(library)->livePhotos()) {
    photos.push_back(item.photoPath(library));
  }
  QImage thumbnail(256, 192, QImage::Format_RGB32);
  thumbnail.fill(Qt::darkCyan);
  cacheThumbnails(photos, thumbnail);
  return 0;
}

// Whether every square in view shows its thumbnail.
bool screenComplete(LibraryWindow& window) {
  LibraryGridView* grid = window.grid();
  auto [first, last] =
      grid->layout().itemsBetween(grid->verticalScrollBar()->value(),
                                  grid->verticalScrollBar()->value() + grid->viewport()->height());
  for (std::size_t row = first; row < last; ++row) {
    if (window.model()
            ->index(static_cast<int>(row), 0)
            .data(LibraryGridModel::thumbnailRole)
            .value<QImage>()
            .isNull()) {
      return false;
    }
  }
  return true;
}

int firstScreen(const FileLocation& library) {
  // A library that is there holds Live Photos: its first screen shows some. (One of an earlier
  // version shows none while its catalogue is brought up to date.)
  bool hasLivePhotos = std::filesystem::exists(library);
  QElapsedTimer clock;
  clock.start();
  bench::BenchWindow opened(library);
  LibraryWindow& window = opened.window;
  window.show();
  bool listed = false;
  qint64 listedAfter = 0;
  QObject::connect(&window, &LibraryWindow::listed, [&] {
    listed = true;
    listedAfter = clock.elapsed();
  });
  while (!listed || !screenComplete(window) || (hasLivePhotos && window.model()->rowCount() == 0)) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  window.grid()->viewport()->repaint();
  std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
  std::fprintf(stderr, "listed after %lld ms\n", static_cast<long long>(listedAfter));
  return 0;
}

int scroll(const FileLocation& library) {
  bench::BenchWindow opened(library);
  LibraryWindow& window = opened.window;
  window.show();
  bool listed = false;
  QObject::connect(&window, &LibraryWindow::listed, [&] { listed = true; });
  while (!listed) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  QScrollBar* bar = window.grid()->verticalScrollBar();
  QElapsedTimer sinceTick;
  sinceTick.start();
  qint64 longest = 0;
  QTimer meter;
  QObject::connect(&meter, &QTimer::timeout,
                   [&] { longest = std::max(longest, sinceTick.restart()); });
  meter.start(1);
  QTimer stepper;
  QObject::connect(&stepper, &QTimer::timeout, [&] {
    if (bar->value() >= bar->maximum()) {
      QCoreApplication::quit();
      return;
    }
    bar->setValue(bar->value() + bar->pageStep());
  });
  stepper.start(8);
  sinceTick.restart();
  QCoreApplication::exec();
  std::printf("%lld\t%.1f\n", static_cast<long long>(longest), peakMemoryKiB() / 1024.0);
  return 0;
}

int motion(const QByteArray& movie) {
  MotionPlayer player;
  QElapsedTimer clock;
  QObject::connect(&player, &MotionPlayer::frameReady, [&] {
    std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
    QCoreApplication::quit();
  });
  QObject::connect(&player, &MotionPlayer::failed, [] {
    std::printf("failed\n");
    QCoreApplication::quit();
  });
  clock.start();
  player.play(movie, Sound::on);
  QCoreApplication::exec();
  return 0;
}

// Runs the event loop until `done`, or for at most `limitMs`.
void processEventsUntil(const std::function<bool()>& done, qint64 limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
}

// The number of different frames in `frames`, counting each run of the same picture once.
int distinctFrames(const std::vector<QImage>& frames) {
  int distinct = 0;
  QByteArray last;
  for (const QImage& frame : frames) {
    QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(frame.constBits(), static_cast<qsizetype>(frame.sizeInBytes())),
        QCryptographicHash::Sha1);
    distinct += digest != last ? 1 : 0;
    last = digest;
  }
  return distinct;
}

// Space pressed in the grid: milliseconds to the first paint of the grid showing a frame of the
// movie, and the frames shown until it ended.
std::pair<qint64, int> pressSpace(LibraryWindow& window) {
  QElapsedTimer clock;
  qint64 drawnAfter = -1;
  bool ended = false;
  std::vector<QImage> frames;
  QMetaObject::Connection shown =
      QObject::connect(window.player(), &MotionPlayer::frameReady,
                       [&](const QImage& frame) { frames.push_back(frame); });
  QMetaObject::Connection over =
      QObject::connect(window.player(), &MotionPlayer::ended, [&] { ended = true; });
  struct PaintWatch : QObject {
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        painted();
      }
      return false;
    }
  } watch;
  watch.painted = [&] {
    if (drawnAfter < 0 && window.grid()->playingRow()) {
      drawnAfter = clock.elapsed();
    }
  };
  window.grid()->viewport()->installEventFilter(&watch);
  clock.start();
  QCoreApplication::postEvent(window.grid(),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
  QCoreApplication::postEvent(
      window.grid(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
  processEventsUntil([&] { return ended; }, 60'000);
  window.grid()->viewport()->removeEventFilter(&watch);
  QObject::disconnect(shown);
  QObject::disconnect(over);
  return {drawnAfter, distinctFrames(frames)};
}

int firstSpace(const FileLocation& library) {
  bench::BenchWindow opened(library);
  LibraryWindow& window = opened.window;
  window.show();
  bool listed = false;
  QObject::connect(&window, &LibraryWindow::listed, [&] { listed = true; });
  processEventsUntil(
      [&] { return listed && window.model()->rowCount() > 0 && screenComplete(window); }, 60'000);
  // Nobody presses a key sooner after a window appears.
  constexpr qint64 kReactionMs = 300;
  processEventsUntil([] { return false; }, kReactionMs);
  auto [first, firstFrames] = pressSpace(window);
  processEventsUntil([] { return false; }, kReactionMs);
  auto [again, againFrames] = pressSpace(window);
  std::printf("%lld\t%d\t%lld\t%d\n", static_cast<long long>(first), firstFrames,
              static_cast<long long>(again), againFrames);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  }
  QApplication application(argc, argv);
  std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "make" && argc == 4) {
    return makeLibrary(argv[2], std::stoi(argv[3]));
  }
  if (mode == "thumbnails") {
    return cacheThumbnailsOf(argv[2]);
  }
  if (mode == "first-screen") {
    return firstScreen(argv[2]);
  }
  if (mode == "scroll") {
    return scroll(argv[2]);
  }
  if (mode == "motion") {
    return motion(argv[2]);
  }
  if (mode == "first-space") {
    return firstSpace(argv[2]);
  }
  std::fprintf(
      stderr,
      "usage: %s make LIBRARY COUNT | thumbnails LIBRARY | first-screen LIBRARY | scroll LIBRARY | "
      "motion MOVIE | first-space LIBRARY\n",
      argv[0]);
  return 2;
}
