#pragma once

#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>

#include "base/descriptor_reads.h"

namespace pairwell::heif {

// A file libheif reads through the descriptor the caller opened and checked, never by its name.
// libheif reads a box's fields a few bytes at a time: those reads are served from a window of the
// file. Hand libheif reader() and userData(); this object must outlive the context.
class DescriptorInput {
 public:
  DescriptorInput(int fd, std::int64_t size) : reads_(fd, size) {}
  virtual ~DescriptorInput() = default;
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;

  static const heif_reader* reader();
  void* userData() { return this; }

  // The errno of a read the system failed, which libheif cannot pass on; 0 when none did.
  int systemError() const { return reads_.systemError(); }

 protected:
  // Gives libheif exactly `size` bytes at `offset`: the file's, unless a reader that needs less
  // of the file answers some reads itself.
  virtual bool read(void* into, std::size_t size, std::int64_t offset) {
    return reads_.read(into, size, offset);
  }

  WindowedReads& reads() { return reads_; }

 private:
  WindowedReads reads_;
  std::int64_t position_ = 0;
};

}  // namespace pairwell::heif
