#pragma once

#include <string>
#include <vector>

namespace pairwell {

struct ProcessOutcome {
  // 0 only when the child exited normally with status 0.
  int exitStatus = 0;
  // Every byte the child wrote to its standard error.
  std::string standardError;
};

// Runs `executable` (an absolute path; no shell, no search) with `arguments` (argv[1] onwards)
// and exactly the variables of `environment` ("NAME=value"), sharing this process's standard input
// and output, and waits for it to end while collecting its standard error, so a child that writes
// more than a pipe holds never stalls. Throws std::system_error when it cannot be started.
ProcessOutcome runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment);

// This process's environment with the locale variables set to `locale` for the child.
std::vector<std::string> environmentWithLocale(const std::string& locale);

}  // namespace pairwell
