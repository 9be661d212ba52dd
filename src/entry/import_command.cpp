#include "entry/import_command.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "entry/output_escaping.h"
#include "entry/scan_command.h"
#include "entry/stop_signals.h"
#include "library/photos_importer.h"
#include "platform/photo_library/disk_photo_library.h"
#include "platform/queues/run_loop_queue.h"
#include "scan/importer_error.h"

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

std::optional<std::vector<std::string_view>> importPathArguments(std::span<char* const> arguments) {
  if (scanPathArgument(arguments)) {
    return std::nullopt;
  }
  auto import = std::find_if(arguments.begin(), arguments.end(), [](const char* argument) {
    return std::strcmp(argument, "--import") == 0;
  });
  if (import == arguments.end()) {
    return std::nullopt;
  }
  return std::vector<std::string_view>(std::next(import), arguments.end());
}

int runImportCommand(const std::vector<std::string_view>& pathArguments,
                     const ImportCommandServices& services, std::ostream& out, std::ostream& err,
                     Terminal errIsTerminal) {
  ProgressLine line(err);
  // Without a terminal to show it on, progress is not even counted: that spares the scan a
  // second reading of every archive's headers.
  ProgressHandler progress;
  if (errIsTerminal == Terminal::yes) {
    progress = [&line](const Progress& step) { line.show(step); };
  }
  std::vector<FileLocation> urls;
  for (std::string_view path : pathArguments) {
    urls.push_back(fileLocationFromPath(path));
  }

  PreparedImport prepared;
  try {
    prepared = services.scanner.prepare(urls, progress, services.cancellation.get());
  } catch (const Cancelled&) {
    line.clear();
    return services.stoppedStatus();
  } catch (const std::exception& error) {
    line.clear();
    writeErrorLine(err, localizedDescription(error));
    return 1;
  }

  // What the scan no longer uses goes back to the system: the library's workers allocate from
  // arenas of their own and would not reuse it.
  ::malloc_trim(0);

  // The library answers through a main queue, which this thread runs until the answer is in.
  queues::RunLoopQueue mainQueue;
  PhotosImporter importer(services.photos, mainQueue);
  std::optional<ImportResult> result;
  // The pairs move on; the prepared import keeps its folders for cleanUp.
  importer.importPairs(
      std::move(prepared.pairs),
      [&result](ImportResult delivered) { result = std::move(delivered); },
      ImportOptions{prepared.temporaryDirectories, progress, services.cancellation});
  mainQueue.runUntil([&result] { return result.has_value(); });
  prepared.cleanUp();
  line.clear();

  if (!result->succeeded()) {
    if (isCancellation(result->error())) {
      return services.stoppedStatus();
    }
    writeErrorLine(err, result->errorDescription());
    return 1;
  }
  for (const ImportedAsset& asset : result->assets()) {
    out << (asset.outcome == ImportedAsset::Outcome::kept ? "KEPT\t" : "ADDED\t")
        << escapedField(asset.photo) << '\t' << escapedField(asset.video) << '\n';
  }
  out << "TOTAL\t" << result->count() << '\n';
  out.flush();
  // Lines that could not be written (a full disk, a reader that went away) are no success.
  return out ? 0 : 1;
}

int runImportCommand(const std::vector<std::string_view>& pathArguments) {
  // One heap for all threads: the library's workers would otherwise each keep an arena of their
  // own beside the scan's, and a set of a hundred thousand Live Photos would need twice the
  // memory. The work is bound by the disk, not by allocation.
  ::mallopt(M_ARENA_MAX, 1);
  auto cancellation = std::make_shared<Cancellation>();
  // Before the library's workers start, so they inherit the blocked stop signals.
  StopSignals signals(*cancellation);
  PairScanner scanner;
  photos::DiskPhotoLibrary library;
  return runImportCommand(
      pathArguments,
      {scanner, library, cancellation, [&signals] { return signals.exitStatus(130); }}, std::cout,
      std::cerr, ::isatty(STDERR_FILENO) == 1 ? Terminal::yes : Terminal::no);
}

}  // namespace pairwell
