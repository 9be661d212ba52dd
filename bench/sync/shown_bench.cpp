// "照片" open, offscreen (QT_QPA_PLATFORM=offscreen), on a library another computer's sync engine
// writes into:
//   pairwell_shown_bench LIBRARY
// prints "READY" once the window has listed the library, then for every Live Photo that comes
// into the window "SHOWN DAY/STEM MS": the milliseconds from the arrival of its later half (the
// file named in its day folder, as inotify tells it) to its square in the grid; and for every one
// that leaves "GONE DAY/STEM MS", from the first of its halves removed. Ends when standard input
// closes. The library folder must be there when it starts.
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <QApplication>
#include <QSocketNotifier>

#include "base/thread_pool.h"
#include "platform/queues/qt_main_queue.h"
#include "support/bench_window.h"
#include "ui/qt/library_grid_model.h"
#include "ui/qt/library_window.h"

using namespace pairwell;
using Clock = std::chrono::steady_clock;

namespace {

// "DAY/STEM" of a file named NAME in the day folder DAY.
std::string keyOf(const std::string& day, const std::string& name) {
  return day + "/" + std::filesystem::path(name).stem().native();
}

// When the halves of each Live Photo arrived in, or left, the library's day folders.
class Arrivals {
 public:
  explicit Arrivals(const FileLocation& library) : library_(library) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    top_ = ::inotify_add_watch(fd_, library.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    for (const auto& entry : std::filesystem::directory_iterator(library)) {
      if (entry.is_directory()) {
        watchDay(entry.path().filename().native());
      }
    }
  }
  ~Arrivals() { ::close(fd_); }
  int fd() const { return fd_; }

  // Reads what inotify has to tell.
  void read() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      Clock::time_point now = Clock::now();
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        std::string name = event->len > 0 ? event->name : "";
        if (name.empty() || name.starts_with(".syncthing.") || name.starts_with("~syncthing~")) {
          continue;
        }
        if (event->wd == top_) {
          watchDay(name);
          continue;
        }
        auto day = days_.find(event->wd);
        if (day == days_.end()) {
          continue;
        }
        std::string key = keyOf(day->second, name);
        if ((event->mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) != 0) {
          arrived_[key] = now;
        } else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0 && !left_.contains(key)) {
          left_[key] = now;
        }
      }
    }
  }

  // When the later half of the Live Photo KEY arrived (the last file of that stem named there).
  std::optional<Clock::time_point> arrival(const std::string& key) const {
    auto found = arrived_.find(key);
    return found != arrived_.end() ? std::optional(found->second) : std::nullopt;
  }
  // When the first half of the Live Photo KEY left.
  std::optional<Clock::time_point> leaving(const std::string& key) {
    auto found = left_.find(key);
    if (found == left_.end()) {
      return std::nullopt;
    }
    Clock::time_point when = found->second;
    left_.erase(found);
    return when;
  }

 private:
  void watchDay(const std::string& day) {
    // Watched as soon as it is there: files may be named in it before anything else happens.
    int watch = ::inotify_add_watch(fd_, (library_ / day).c_str(),
                                    IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM);
    if (watch >= 0) {
      days_[watch] = day;
    }
  }

  FileLocation library_;
  int fd_ = -1;
  int top_ = -1;
  std::map<int, std::string> days_;
  std::map<std::string, Clock::time_point> arrived_;
  std::map<std::string, Clock::time_point> left_;
};

long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // As the program itself: Qt Multimedia's other backend fails on this machine.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  }
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  FileLocation library = std::filesystem::absolute(argv[1]);
  Arrivals arrivals(library);
  bench::BenchWindow opened(library);
  LibraryWindow& window = opened.window;
  window.show();

  std::set<std::string> shown;
  bool ready = false;
  auto look = [&] {
    // Whatever inotify has not said yet happened before what the window shows now.
    arrivals.read();
    std::set<std::string> now;
    for (const photos::LibraryItem& item : window.model()->items()) {
      now.insert(keyOf(item.folder, item.photoName));
    }
    if (ready) {
      for (const std::string& key : now) {
        if (!shown.contains(key)) {
          std::optional<Clock::time_point> arrival = arrivals.arrival(key);
          std::printf("SHOWN %s %lld\n", key.c_str(), arrival ? millisecondsSince(*arrival) : -1);
        }
      }
      for (const std::string& key : shown) {
        if (!now.contains(key)) {
          std::optional<Clock::time_point> leaving = arrivals.leaving(key);
          std::printf("GONE %s %lld\n", key.c_str(), leaving ? millisecondsSince(*leaving) : -1);
        }
      }
      std::fflush(stdout);
    }
    shown = std::move(now);
  };
  LibraryGridModel* model = window.model();
  QObject::connect(model, &QAbstractItemModel::rowsInserted, look);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, look);
  QObject::connect(model, &QAbstractItemModel::modelReset, look);
  QObject::connect(&window, &LibraryWindow::listed, [&] {
    look();
    if (!ready) {
      ready = true;
      std::printf("READY\n");
      std::fflush(stdout);
    }
  });
  QSocketNotifier changes(arrivals.fd(), QSocketNotifier::Read);
  QObject::connect(&changes, &QSocketNotifier::activated, [&] { arrivals.read(); });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char byte;
    if (::read(STDIN_FILENO, &byte, 1) <= 0) {
      QCoreApplication::quit();
    }
  });
  return QCoreApplication::exec();
}
