/*
 * Starts a program through posix_spawn with no shell, with its standard error redirected into a
 * pipe. It reads that pipe to its end, then reaps the child and reports its exit status along with
 * what it wrote. environmentWithLocale builds the child's environment from this process's own,
 * with every locale variable replaced by one chosen locale.
 */
#include "scan/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace pairwell {
namespace {

// The pointers point into `texts`, so those strings must outlive the result unchanged; the
// trailing null ends argv and envp as exec expects.
std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

// End of file comes only once every write end is closed: the parent's own end before this, and the
// child's when it exits. Any error other than EINTR also ends reading with what was gathered.
std::string drain(int descriptor) {
  std::string collected;
  char buffer[16384];
  for (;;) {
    ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count > 0) {
      collected.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return collected;
    }
  }
}

int waitForExit(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // A child killed by signal 9 gives 137; -1 when waitpid fails or the status is neither an exit
  // nor a signal.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

ProcessOutcome runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment) {
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = environment;
  std::vector<char*> argvPointers = nullTerminated(argv);
  std::vector<char*> envpPointers = nullTerminated(envp);

  // Close-on-exec keeps the pipe out of every other child this process may start meanwhile;
  // dup2 clears the flag on the child's own standard error.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot start " + executable);
  }
  FileActions actions;
  ::posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], STDERR_FILENO);

  pid_t child = 0;
  int error = ::posix_spawn(&child, executable.c_str(), actions.get(), nullptr, argvPointers.data(),
                            envpPointers.data());
  ::close(pipeEnds[1]);
  if (error != 0) {
    ::close(pipeEnds[0]);
    throw std::system_error(error, std::generic_category(), "cannot start " + executable);
  }
  ProcessOutcome outcome;
  outcome.standardError = drain(pipeEnds[0]);
  ::close(pipeEnds[0]);
  outcome.exitStatus = waitForExit(child);
  return outcome;
}

std::vector<std::string> environmentWithLocale(const std::string& locale) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view entry(*variable);
    // Every LC_ variable is dropped, LC_ALL included, so the two pushed below are the only locale
    // settings the child sees.
    if (!entry.starts_with("LC_") && !entry.starts_with("LANG=") &&
        !entry.starts_with("LANGUAGE=")) {
      environment.emplace_back(entry);
    }
  }
  environment.push_back("LANG=" + locale);
  environment.push_back("LC_ALL=" + locale);
  return environment;
}

}  // namespace pairwell
