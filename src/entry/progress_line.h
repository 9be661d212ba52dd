#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace pairwell {

// One line on a terminal, rewritten in place as a run moves on. Any thread may update it.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& stream) : stream_(stream) {}

  // Shows `text` in place of what the line said.
  void show(std::string_view text);
  // Takes the line away, so what follows starts on a clean line.
  void clear();

 private:
  void write(const std::string& text);

  std::ostream& stream_;
  std::mutex mutex_;
  bool shown_ = false;
};

// `bytes` in megabytes with one decimal: "12.5".
std::string megabytes(std::uint64_t bytes);

}  // namespace pairwell
