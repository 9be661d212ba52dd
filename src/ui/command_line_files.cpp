#include "ui/command_line_files.h"

#include <string_view>

namespace pairwell {

WindowArguments splitWindowArguments(std::span<char* const> arguments) {
  WindowArguments split;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (optionsEnded) {
      split.afterOptions.emplace_back(arguments[i]);
    } else if (i > 0 && std::string_view(arguments[i]) == "--") {
      optionsEnded = true;
    } else {
      split.qt.push_back(arguments[i]);
    }
  }
  return split;
}

std::vector<std::string> openFilesRequest(std::span<char* const> leftByQt,
                                          const std::vector<std::string>& afterOptions) {
  std::vector<std::string> files;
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

}  // namespace pairwell
