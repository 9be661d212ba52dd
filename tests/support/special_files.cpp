/*
 * Makes a FIFO and a Unix socket's entry with POSIX calls, reporting failures as gtest failures,
 * and runs a call on a detached thread to see whether it returns in time.
 */
#include "support/special_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <memory>
#include <thread>

namespace pairwell::testing {

void makeFifo(const std::filesystem::path& location) {
  ASSERT_EQ(::mkfifo(location.c_str(), 0600), 0) << std::strerror(errno);
}

void makeSocket(const std::filesystem::path& location) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(location.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, location.c_str());
  // Binding is what creates the socket's entry in the file system; the entry stays after close,
  // which only drops the descriptor.
  int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  ASSERT_EQ(bound, 0) << std::strerror(errno);
}

bool returnsWithin(std::function<void()> call, std::chrono::seconds deadline) {
  // Shared with the thread, so the promise lives on after this function returns on a call left
  // behind.
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> done = returned->get_future();
  std::thread([returned, call = std::move(call)] {
    call();
    returned->set_value();
  }).detach();
  return done.wait_for(deadline) == std::future_status::ready;
}

}  // namespace pairwell::testing
