/*
 * Reads the mode from the raw arguments in a fixed order. "--scan" is tried first, then "--import"
 * or "--export", whichever comes first. Next comes a lone help, version or list option, and
 * otherwise the arguments are split for Qt. Paths and the export folder are views into the
 * argument strings and live only as long as they do.
 */
#include "entry/command_line.h"

#include <algorithm>

namespace pairwell {
namespace {

// The first argument equal to `option`, searched from element 0.
std::span<char* const>::iterator find(std::span<char* const> arguments, std::string_view option) {
  // Each argument is converted to a string_view, so the match is byte for byte.
  return std::find_if(arguments.begin(), arguments.end(),
                      [option](const char* argument) { return argument == option; });
}

WindowArguments splitWindowArguments(std::span<char* const> arguments) {
  WindowArguments split;
  bool optionsEnded = false;
  // Element 0 always goes to Qt. Only the first "--" ends the options, and later ones land in
  // afterOptions as file names. "--library" is kept from Qt.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (optionsEnded) {
      split.afterOptions.emplace_back(arguments[i]);
    } else if (i > 0 && std::string_view(arguments[i]) == "--") {
      optionsEnded = true;
    } else if (i > 0 && std::string_view(arguments[i]) == "--library") {
      split.showLibrary = true;
    } else {
      split.qt.push_back(arguments[i]);
    }
  }
  return split;
}

}  // namespace

CommandLine parseCommandLine(std::span<char* const> arguments) {
  CommandLine line;
  if (auto scan = find(arguments, "--scan");
      scan != arguments.end() && std::next(scan) != arguments.end()) {
    line.mode = CommandLine::Mode::scan;
    line.paths.emplace_back(*std::next(scan));
    return line;
  }
  auto import = find(arguments, "--import");
  auto exporting = find(arguments, "--export");
  // Without "--export", `exporting` is end(), so any "--import" comes before it. Example: "prog
  // --export out --import x" finds export at 1 and import at 3, so it exports with the paths
  // "--import" and "x".
  if (import != arguments.end() && import < exporting) {
    line.mode = CommandLine::Mode::import;
    line.paths.assign(std::next(import), arguments.end());
    return line;
  }
  if (exporting != arguments.end()) {
    line.mode = CommandLine::Mode::exporting;
    auto next = std::next(exporting);
    // "--export" with nothing after it still chooses exporting, with no folder.
    if (next != arguments.end()) {
      line.exportFolder = *next++;
    }
    if (next != arguments.end()) {
      std::string_view format = *next;
      // The format option counts only right after the folder; anywhere later it is a path.
      if (format == "--motion-photo" || format == "--still") {
        line.exportFormat =
            format == "--still" ? photos::ExportFormat::still : photos::ExportFormat::motionPhoto;
        ++next;
      }
    }
    line.paths.assign(next, arguments.end());
    return line;
  }
  // A size of 2 means the program's path plus exactly one argument.
  if (arguments.size() == 2) {
    std::string_view only = arguments[1];
    if (only == "--help" || only == "-h") {
      line.mode = CommandLine::Mode::help;
      return line;
    }
    if (only == "--version") {
      line.mode = CommandLine::Mode::version;
      return line;
    }
    if (only == "--list") {
      line.mode = CommandLine::Mode::list;
      return line;
    }
  }
  line.window = splitWindowArguments(arguments);
  return line;
}

std::vector<std::string> openFilesRequest(std::span<char* const> leftByQt,
                                          const std::vector<std::string>& afterOptions) {
  std::vector<std::string> files;
  // Starts at 1 to skip the program's own path.
  for (std::size_t i = 1; i < leftByQt.size(); ++i) {
    std::string_view argument(leftByQt[i]);
    // Options meant for others (or unknown) are skipped; a file named like one comes after "--".
    if (!argument.empty() && !argument.starts_with('-')) {
      files.emplace_back(argument);
    }
  }
  for (const std::string& file : afterOptions) {
    // An empty name would stand for the working folder, which nobody meant to import.
    if (!file.empty()) {
      files.push_back(file);
    }
  }
  return files;
}

std::string usageText() {
  return "用法：\n"
         "  pairwell [文件…] [-- 文件…]   打开窗口，导入给出的实况 ZIP、文件夹或 JPG＋MOV\n"
         "  pairwell --scan 路径          列出路径中能配对的实况照片，不写入任何东西\n"
         "  pairwell --import 路径…       不开窗口，把路径中的实况照片写入“照片”\n"
         "  pairwell --library            打开“照片”，查看图库里的实况照片\n"
         "  pairwell --list               列出图库里的每张实况照片：日期、照片和视频的路径\n"
         "  pairwell --export 文件夹 [--motion-photo | --still] 路径…\n"
         "                                "
         "把路径（照片或视频）所指的图库里的实况照片导出到文件夹：\n"
         "                                原始文件（照片＋视频），--motion-photo "
         "为动态照片（安卓），\n"
         "                                --still 为仅照片（JPEG）\n"
         "  pairwell --help               显示本说明\n"
         "  pairwell --version            显示版本\n";
}

std::string versionText() {
  return "Pairwell " PAIRWELL_VERSION "\n";
}

}  // namespace pairwell
