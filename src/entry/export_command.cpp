/*
 * Carries out --export. It checks the arguments and resolves the given paths to Live Photos of the
 * library. It exports them with progress shown on a terminal and stopping through the
 * cancellation, then prints one EXPORTED line per written file and a TOTAL line. The second
 * overload supplies the process's services: the user's library folder, a pool, signal-driven
 * cancellation and the standard streams.
 */
#include "entry/export_command.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>

#include "base/error.h"
#include "entry/output_lines.h"
#include "entry/progress_line.h"
#include "entry/stop_signals.h"
#include "library/store/library_location.h"

namespace pairwell {
namespace {

constexpr std::string_view kUsage =
    "用法：pairwell --export 文件夹 [--motion-photo | --still] 路径…";

std::string progressText(const photos::ExportProgress& progress) {
  return "正在导出：" + std::to_string(progress.livePhotosDone) + "/" +
         std::to_string(progress.livePhotosTotal) + " 张实况照片，" +
         megabytes(progress.bytesDone) + "/" + megabytes(progress.bytesTotal) + " MB";
}

}  // namespace

int runExportCommand(std::optional<std::string_view> folder, photos::ExportFormat format,
                     const std::vector<std::string_view>& pathArguments,
                     const ExportCommandServices& services, std::ostream& out, std::ostream& err,
                     Terminal errIsTerminal) {
  // A folder given as an empty string counts as no folder.
  if (!folder || folder->empty()) {
    writeErrorLine(err, "没有给出导出到的文件夹。" + std::string(kUsage));
    return 1;
  }
  if (pathArguments.empty()) {
    writeErrorLine(err, "没有给出要导出的实况照片。" + std::string(kUsage));
    return 1;
  }
  ProgressLine line(err);
  photos::ExportProgressHandler progress;
  // Progress is shown only when standard error is a terminal; otherwise the handler stays empty.
  if (errIsTerminal == Terminal::yes) {
    progress = [&line](const photos::ExportProgress& reached) { line.show(progressText(reached)); };
  }
  const Cancellation* cancellation = services.cancellation;
  // The check reads the cancellation, which the second overload has StopSignals set.
  photos::StopCheck stop = [cancellation] { return stopRequested(cancellation); };
  std::vector<FileLocation> paths;
  for (std::string_view path : pathArguments) {
    paths.push_back(fileLocationFromPath(path));
  }

  std::vector<photos::ExportedLivePhoto> exported;
  try {
    std::vector<photos::LibraryItem> livePhotos =
        photos::livePhotosNamed(services.library, paths, stop, services.workers);
    exported = photos::exportLivePhotos({services.library, std::move(livePhotos),
                                         standardized(fileLocationFromPath(*folder)), format},
                                        services.workers, progress, stop);
  } catch (const Cancelled&) {
    // The exit status for a stop comes from the services; the second overload asks StopSignals for
    // it.
    line.clear();
    return services.stoppedStatus();
  } catch (const std::exception& error) {
    line.clear();
    writeErrorLine(err, localizedDescription(error));
    return 1;
  }
  line.clear();

  errno = 0;
  for (const photos::ExportedLivePhoto& livePhoto : exported) {
    for (const FileLocation& file : livePhoto.files) {
      out << "EXPORTED\t" << escapedField(file.native()) << '\n';
    }
  }
  // TOTAL counts Live Photos, not files: one Live Photo can give more than one EXPORTED line.
  out << "TOTAL\t" << exported.size() << '\n';
  // Lines that could not be written (a full disk, a reader that went away) are no success.
  return flushOrReport(out, err) ? 0 : 1;
}

int runExportCommand(std::optional<std::string_view> folder, photos::ExportFormat format,
                     const std::vector<std::string_view>& pathArguments) {
  // Unsynchronized, the standard streams buffer on their own instead of going through C stdio.
  std::ios::sync_with_stdio(false);
  // A reader that goes away makes writes fail rather than end the process mid-export.
  std::signal(SIGPIPE, SIG_IGN);
  // Declared in this order, the pool is destroyed first and waits for its tasks while the signal
  // handling and the cancellation they check still exist.
  Cancellation cancellation;
  StopSignals signals(cancellation);
  ThreadPool workers;
  return runExportCommand(folder, format, pathArguments,
                          {photos::userLibraryFolder(), &workers, &cancellation,
                           [&signals] { return signals.exitStatus(130); }},
                          std::cout, std::cerr,
                          ::isatty(STDERR_FILENO) == 1 ? Terminal::yes : Terminal::no);
}

}  // namespace pairwell
