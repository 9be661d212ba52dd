#pragma once

#include <time.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/thread_pool.h"
#include "base/unique_fd.h"

namespace pairwell {

// Writes files on a worker of the pool, so that producing their bytes (reading an archive,
// decompressing, checking) and writing them go on at the same time. Bytes are copied into a few
// buffers of its own; a producer that gets ahead waits for one to come free (writing them itself
// when no worker has taken the writing up yet), so memory stays bounded whatever the files' sizes.
class BackgroundWriter {
 public:
  // `workers` must outlive the writer.
  explicit BackgroundWriter(ThreadPool& workers);
  // Waits for the writing in progress; files not yet written are closed as they are.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // The bytes given from now on go to `file`, which is closed after them. `name` is what a failure
  // text calls it. `modified`, when given, becomes the file's modification time once its last
  // bytes are written (and its access time too).
  void startFile(UniqueFd file, std::string name, std::optional<timespec> modified = std::nullopt);
  // Queues `bytes` for the current file.
  void write(std::string_view bytes);
  // The first failure so far, as a text naming the file: "无法写入“NAME”：REASON"; empty if none.
  std::string failure() const;
  // Waits until everything queued has been written and closed; returns `failure()`.
  std::string finish();

 private:
  static constexpr std::size_t kBufferSize = 256 << 10;
  static constexpr std::size_t kBufferCount = 8;

  struct Task {
    enum class Kind { open, bytes, close } kind;
    UniqueFd file = {};
    std::string name = {};
    std::unique_ptr<char[]> buffer = {};
    std::size_t size = 0;
    std::optional<timespec> modified = std::nullopt;
  };

  void push(Task task);
  // Performs the queued tasks until none is left; one drain at a time.
  void drain();
  void perform(Task& task);
  // Gives the current file its time, when it has one and was written whole, and closes it.
  void closeCurrent();
  // Blocks until `ready` holds, writing the queue itself while the drain waits for a worker.
  void waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);

  ThreadPool& workers_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> tasks_;
  std::vector<std::unique_ptr<char[]>> freeBuffers_;
  std::size_t buffersMade_ = 0;
  // The drain submitted to the pool, while it has queued tasks to perform.
  std::shared_ptr<ThreadPool::Job> drain_;
  std::string failure_;
  // Used by the drain only.
  UniqueFd current_;
  std::string currentName_;
  std::optional<timespec> currentModified_;
};

}  // namespace pairwell
