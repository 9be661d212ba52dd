#include "entry/import_command.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "base/thread_pool.h"
#include "entry/output_lines.h"
#include "entry/progress_line.h"
#include "entry/stop_signals.h"
#include "library/import_run.h"
#include "library/photos_importer.h"
#include "library/store/disk_photo_library.h"
#include "media/capture_moment_reading.h"
#include "platform/queues/run_loop_queue.h"

namespace pairwell {
namespace {

// What the terminal's line says of `progress`.
std::string progressText(const Progress& progress) {
  switch (progress.step) {
    case ProgressStep::unpacking:
      return "正在解压：" + megabytes(progress.done) + "/" + megabytes(progress.total) + " MB";
    case ProgressStep::reading:
      return "正在读取文件：" + std::to_string(progress.done) + "/" +
             std::to_string(progress.total);
    case ProgressStep::writing:
      return "正在写入“照片”：" + megabytes(progress.done) + "/" + megabytes(progress.total) +
             " MB";
    case ProgressStep::waiting:
      return "正在等待另一个导入写完同样的照片……";
  }
  return {};
}

}  // namespace

int runImportCommand(const std::vector<std::string_view>& pathArguments,
                     const ImportCommandServices& services, std::ostream& out, std::ostream& err,
                     Terminal errIsTerminal) {
  ProgressLine line(err);
  ProgressHandler progress;
  if (errIsTerminal == Terminal::yes) {
    progress = [&line](const Progress& step) { line.show(progressText(step)); };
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
  // Ready before the first pair is written, while the scan runs.
  workers.async(media::prepareCaptureMomentReading);
  PairScanner scanner(workers);
  photos::DiskPhotoLibrary library(workers);
  return runImportCommand(
      pathArguments,
      {scanner, library, workers, cancellation, [&signals] { return signals.exitStatus(130); }},
      std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1 ? Terminal::yes : Terminal::no);
}

}  // namespace pairwell
