#pragma once

#include <span>
#include <string>
#include <vector>

namespace pairwell {

// The window's command line, split where the first "--" ends the options.
struct WindowArguments {
  // Element 0 and every argument before the first "--": what Qt may take its own options
  // from. The pointers are the program's own, so what is left of them keeps its bytes.
  std::vector<char*> qt;
  // Every argument after the first "--": file names, whatever they look like.
  std::vector<std::string> afterOptions;
};

WindowArguments splitWindowArguments(std::span<char* const> arguments);

// The files the user asked to open: of the arguments Qt left (element 0 aside), those
// that do not start with "-", then `afterOptions`; empty names are skipped. Names stay the bytes
// they were given as, valid UTF-8 or not.
std::vector<std::string> openFilesRequest(std::span<char* const> leftByQt,
                                          const std::vector<std::string>& afterOptions);

}  // namespace pairwell
