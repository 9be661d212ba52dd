#include "entry/import_command.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "base/thread_pool.h"
#include "entry/output_lines.h"
#include "entry/stop_signals.h"
#include "library/import_run.h"
#include "library/photos_importer.h"
#include "library/store/disk_photo_library.h"
#include "platform/queues/run_loop_queue.h"

namespace pairwell {
namespace {

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

// One line on a terminal, rewritten in place as a run moves on. Any thread may update it.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& stream) : stream_(stream) {}

  void show(const Progress& progress) {
    std::string text;
    switch (progress.step) {
      case ProgressStep::unpacking:
        text = "正在解压：" + megabytes(progress.done) + "/" + megabytes(progress.total) + " MB";
        break;
      case ProgressStep::reading:
        text =
            "正在读取文件：" + std::to_string(progress.done) + "/" + std::to_string(progress.total);
        break;
      case ProgressStep::writing:
        text =
            "正在写入“照片”：" + megabytes(progress.done) + "/" + megabytes(progress.total) + " MB";
        break;
      case ProgressStep::waiting:
        text = "正在等待另一个导入写完同样的照片……";
        break;
    }
    std::lock_guard lock(mutex_);
    write("\r" + text + "\x1b[K");
    shown_ = true;
  }

  // Takes the line away, so what follows starts on a clean line.
  void clear() {
    std::lock_guard lock(mutex_);
    if (shown_) {
      write("\r\x1b[K");
      shown_ = false;
    }
  }

 private:
  void write(const std::string& text) {
    stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream_.flush();
  }

  std::ostream& stream_;
  std::mutex mutex_;
  bool shown_ = false;
};

}  // namespace

int runImportCommand(const std::vector<std::string_view>& pathArguments,
                     const ImportCommandServices& services, std::ostream& out, std::ostream& err,
                     Terminal errIsTerminal) {
  ProgressLine line(err);
  ProgressHandler progress;
  if (errIsTerminal == Terminal::yes) {
    progress = [&line](const Progress& step) { line.show(step); };
  }
  std::vector<FileLocation> paths;
  for (std::string_view path : pathArguments) {
    paths.push_back(fileLocationFromPath(path));
  }

  // The library answers through a main queue, which this thread runs until the outcome is in.
  queues::RunLoopQueue mainQueue;
  PhotosImporter importer(services.photos, mainQueue);
  auto outcome = std::make_shared<std::optional<ImportResult>>();
  ImportRun::start({services.scanner, importer, mainQueue, services.workers},
                   {std::move(paths), progress, services.cancellation},
                   {outcome, [](std::size_t) {},
                    [outcome](ImportResult result) { *outcome = std::move(result); }});
  mainQueue.runUntil([&outcome] { return outcome->has_value(); });
  line.clear();

  const ImportResult& result = **outcome;
  if (!result.succeeded()) {
    if (isCancellation(result.error())) {
      return services.stoppedStatus();
    }
    writeErrorLine(err, result.errorDescription());
    return 1;
  }
  errno = 0;
  for (const photos::Placement& placement : result.placements()) {
    out << (placement.outcome == photos::Placement::Outcome::kept ? "KEPT\t" : "ADDED\t")
        << escapedField(placement.photo) << '\t' << escapedField(placement.video) << '\n';
  }
  out << "TOTAL\t" << result.count() << '\n';
  // Lines that could not be written (a full disk, a reader that went away) are no success.
  return flushOrReport(out, err) ? 0 : 1;
}

int runImportCommand(const std::vector<std::string_view>& pathArguments) {
  std::ios::sync_with_stdio(false);
  // A reader that goes away makes writes fail rather than end the process mid-import.
  std::signal(SIGPIPE, SIG_IGN);
  // One heap for all threads: the library's workers would otherwise each keep an arena of their
  // own beside the scan's, and a set of a hundred thousand Live Photos would need twice the
  // memory. The work is bound by the disk, not by allocation.
  ::mallopt(M_ARENA_MAX, 1);
  auto cancellation = std::make_shared<Cancellation>();
  StopSignals signals(*cancellation);
  ThreadPool workers;
  PairScanner scanner(workers);
  photos::DiskPhotoLibrary library(workers);
  return runImportCommand(
      pathArguments,
      {scanner, library, workers, cancellation, [&signals] { return signals.exitStatus(130); }},
      std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1 ? Terminal::yes : Terminal::no);
}

}  // namespace pairwell
