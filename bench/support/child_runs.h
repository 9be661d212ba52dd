/*
 * Times this process and the programs it runs as references. run() starts a child with extra
 * environment variables and its standard output discarded, then waits for it with wait4 to take
 * its wall-clock seconds, peak resident memory and user-plus-system processor seconds. Failing to
 * start, or any exit other than 0, ends the benchmark through die().
 */
#pragma once

// What the benchmarks time: wall-clock and processor seconds, of this process and of programs
// they run as references.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pairwell::bench {

using Clock = std::chrono::steady_clock;

// Prints the message to standard error and exits with status 1; callers rely on it never
// returning.
[[noreturn]] inline void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Adds user and system time: 1 s 500000 µs of user time and 250000 µs of system time give 1.75.
inline double cpuSecondsOf(const struct rusage& usage) {
  auto seconds = [](const struct timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double cpuSecondsOfThisProcess() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return cpuSecondsOf(usage);
}

struct ChildRun {
  double seconds;
  long peakKiB;
  double cpuSeconds;
};

// Runs `arguments` as a child process with `environment` added and its output thrown away; fails
// the benchmark unless it exits with 0.
inline ChildRun run(std::vector<std::string> arguments,
                    const std::vector<std::string>& environment = {}) {
  // `arguments` is taken by value so data() gives writable pointers that outlive the spawn.
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // The added variables come ahead of every inherited one.
  std::vector<std::string> variables = environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    variables.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output goes to /dev/null; the child's errors still reach the caller's standard
  // error.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Clock::time_point start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    die("cannot run " + arguments[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  double seconds = secondsSince(start);
  // A child killed by a signal counts as failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    die(arguments[0] + " failed");
  }
  return {seconds, usage.ru_maxrss, cpuSecondsOf(usage)};
}

}  // namespace pairwell::bench
