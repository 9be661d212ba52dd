/*
 * Moves file writing onto one background thread. The caller queues an open, chunks of bytes and a
 * close, and the thread carries them out in order on the file opened last. Chunks travel in
 * buffers of kBufferSize, with at most kBufferCount in existence, and written buffers return to
 * freeBuffers_, so a caller faster than the disk blocks in write. The first write error is kept
 * and later bytes of that file are dropped; finish waits for an empty queue and an idle thread,
 * then returns that error.
 */
#include "scan/background_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pairwell {

BackgroundWriter::BackgroundWriter() : thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard lock(mutex_);
    // Setting the flag under the lock keeps run from missing the wake-up between checking its
    // condition and waiting.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::startFile(UniqueFd file, std::string name) {
  push(Task{Task::Kind::open, std::move(file), std::move(name)});
}

void BackgroundWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t size = std::min(bytes.size(), kBufferSize);
    std::unique_ptr<char[]> buffer;
    {
      std::unique_lock lock(mutex_);
      // Waits for a recycled buffer, or for room to make one more while fewer than kBufferCount
      // exist; this bounds the memory a fast caller can queue.
      changed_.wait(lock, [this] { return !freeBuffers_.empty() || buffersMade_ < kBufferCount; });
      if (!freeBuffers_.empty()) {
        buffer = std::move(freeBuffers_.back());
        freeBuffers_.pop_back();
      } else {
        // Only the count is claimed under the lock; the allocation below happens outside it.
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
  push(Task{Task::Kind::close});
  std::unique_lock lock(mutex_);
  // Waiting on busy_ as well as the queue means the close task itself has been performed, not just
  // taken off the queue.
  changed_.wait(lock, [this] { return tasks_.empty() && !busy_; });
  return failure_;
}

void BackgroundWriter::push(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
}

void BackgroundWriter::run() {
  UniqueFd current;
  std::string currentName;
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) {
      break;
    }
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    lock.unlock();
    perform(task, current, currentName);
    lock.lock();
    busy_ = false;
    // Handing the buffer back wakes any writer blocked waiting for one.
    if (task.buffer) {
      freeBuffers_.push_back(std::move(task.buffer));
    }
    changed_.notify_all();
    if (stopping_) {
      break;
    }
  }
}

void BackgroundWriter::perform(Task& task, UniqueFd& current, std::string& currentName) {
  switch (task.kind) {
    case Task::Kind::open:
      // Closes the file before it, as the bytes given before this one ended it.
      current = std::move(task.file);
      currentName = std::move(task.name);
      break;
    case Task::Kind::close:
      current.reset();
      break;
    case Task::Kind::bytes: {
      const char* bytes = task.buffer.get();
      std::size_t size = task.size;
      while (size > 0 && current.valid()) {
        ssize_t count = ::write(current.get(), bytes, size);
        if (count < 0) {
          if (errno == EINTR) {
            continue;
          }
          std::string message =
              "无法写入“" + currentName + "”：" + std::generic_category().message(errno);
          std::lock_guard lock(mutex_);
          if (failure_.empty()) {
            failure_ = std::move(message);
          }
          // The rest of this file is not tried again.
          current.reset();
          break;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
      }
      break;
    }
  }
}

}  // namespace pairwell
