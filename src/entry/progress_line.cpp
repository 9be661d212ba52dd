/*
 * Keeps one terminal line that show rewrites in place and clear wipes. A mutex keeps updates from
 * several threads from interleaving.
 */
#include "entry/progress_line.h"

#include <cstdio>

namespace pairwell {

void ProgressLine::show(std::string_view text) {
  std::lock_guard lock(mutex_);
  // "\r" goes back to the line's start, and ESC [K erases what a longer earlier text left.
  write("\r" + std::string(text) + "\x1b[K");
  shown_ = true;
}

void ProgressLine::clear() {
  std::lock_guard lock(mutex_);
  if (shown_) {
    write("\r\x1b[K");
    shown_ = false;
  }
}

void ProgressLine::write(const std::string& text) {
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream_.flush();
}

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  // For example, 12,500,000 bytes gives "12.5".
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace pairwell
