/*
 * Turns startFile, write and finish calls into Tasks on a queue guarded by mutex_, which one drain
 * job on the pool performs in order while the producer goes on. write copies bytes into at most
 * kBufferCount buffers, and the drain hands each buffer back to freeBuffers_ after writing it.
 * Each change is signalled on changed_, which waitUntil sleeps on once the drain job cannot be run
 * on the calling thread. Only the first failure is kept in failure_, and finish queues a close and
 * waits until drain_ is cleared.
 */
#include "base/background_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"

namespace pairwell {

BackgroundWriter::BackgroundWriter(ThreadPool& workers) : workers_(workers) {}

BackgroundWriter::~BackgroundWriter() {
  std::unique_lock lock(mutex_);
  // The drain job captures this, so the writer must not go away before drain_ is cleared after the
  // last queued task.
  waitUntil(lock, [this] { return drain_ == nullptr; });
}

void BackgroundWriter::startFile(UniqueFd file, std::string name,
                                 std::optional<timespec> modified) {
  push(Task{Task::Kind::open, std::move(file), std::move(name), {}, 0, modified});
}

void BackgroundWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // 600 KiB of bytes becomes three tasks of 256, 256 and 88 KiB.
    std::size_t size = std::min(bytes.size(), kBufferSize);
    std::unique_ptr<char[]> buffer;
    {
      std::unique_lock lock(mutex_);
      waitUntil(lock, [this] { return !freeBuffers_.empty() || buffersMade_ < kBufferCount; });
      if (!freeBuffers_.empty()) {
        buffer = std::move(freeBuffers_.back());
        freeBuffers_.pop_back();
      } else {
        // The buffer is counted under the lock but allocated after releasing it, so the allocation
        // does not hold up the drain or other producers.
        ++buffersMade_;
      }
    }
    if (!buffer) {
      buffer = std::make_unique<char[]>(kBufferSize);
    }
    std::memcpy(buffer.get(), bytes.data(), size);
    push(Task{Task::Kind::bytes, {}, {}, std::move(buffer), size});
    bytes.remove_prefix(size);
  }
}

std::string BackgroundWriter::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::string BackgroundWriter::finish() {
  // Queued after every byte, so the last file gets its time and is closed before the wait below
  // ends.
  push(Task{Task::Kind::close});
  std::unique_lock lock(mutex_);
  waitUntil(lock, [this] { return drain_ == nullptr; });
  return failure_;
}

void BackgroundWriter::push(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // A task pushed while a drain runs needs no new job: the drain looks at tasks_ under this mutex
  // before clearing drain_.
  if (!drain_) {
    drain_ = workers_.submit([this] { drain(); });
  }
}

void BackgroundWriter::waitUntil(std::unique_lock<std::mutex>& lock,
                                 const std::function<bool()>& ready) {
  while (!ready()) {
    // Copied under the lock, because the drain may clear drain_ once the lock is released.
    std::shared_ptr<ThreadPool::Job> drain = drain_;
    lock.unlock();
    // Every worker may be busy, this thread's caller among them: then the waiting is done here.
    bool ranHere = drain != nullptr && drain->runHereIfWaiting();
    lock.lock();
    if (!ranHere && !ready()) {
      changed_.wait(lock);
    }
  }
}

void BackgroundWriter::drain() {
  std::unique_lock lock(mutex_);
  while (!tasks_.empty()) {
    // Taken off the queue before unlocking, so perform runs without the lock and producers can
    // keep queueing.
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    perform(task);
    lock.lock();
    if (task.buffer) {
      freeBuffers_.push_back(std::move(task.buffer));
    }
    changed_.notify_all();
  }
  // Cleared under the same lock that found the queue empty, so a later push submits a new drain.
  drain_ = nullptr;
  changed_.notify_all();
}

void BackgroundWriter::perform(Task& task) {
  switch (task.kind) {
    case Task::Kind::open:
      // The bytes given before this file ended the one before it.
      closeCurrent();
      current_ = std::move(task.file);
      currentName_ = std::move(task.name);
      currentModified_ = task.modified;
      break;
    case Task::Kind::close:
      closeCurrent();
      break;
    case Task::Kind::bytes: {
      const char* bytes = task.buffer.get();
      std::size_t size = task.size;
      // With no file open, or after a failure reset it, the bytes are dropped, but the buffer is
      // still handed back.
      while (size > 0 && current_.valid()) {
        ssize_t count = ::write(current_.get(), bytes, size);
        if (count < 0) {
          if (errno == EINTR) {
            continue;
          }
          std::string message = "无法写入" + inQuotes(currentName_) + "：" + systemReason(errno);
          std::lock_guard lock(mutex_);
          // Later failures are dropped, so failure() and finish() report the earliest one.
          if (failure_.empty()) {
            failure_ = std::move(message);
          }
          // The rest of this file is not tried again.
          current_.reset();
          break;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
      }
      break;
    }
  }
}

void BackgroundWriter::closeCurrent() {
  // A file reset after a failed write is no longer valid here, so it gets no time.
  if (current_.valid() && currentModified_) {
    const timespec times[2] = {*currentModified_, *currentModified_};
    // A time only helps sorting: a file system that refuses it still keeps the file.
    (void)::futimens(current_.get(), times);
  }
  current_.reset();
  currentModified_.reset();
}

}  // namespace pairwell
