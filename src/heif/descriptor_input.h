#pragma once

#include <libheif/heif.h>

#include <cstdint>

#include "base/descriptor_reads.h"

namespace pairwell::heif {

// A file libheif reads through the descriptor the caller opened and checked, never by its name.
// libheif reads a box's fields a few bytes at a time: those reads are served from a window of the
// file. Pass reader() and this object to heif_context_read_from_reader; it must outlive the
// context.
class DescriptorInput {
 public:
  DescriptorInput(int fd, std::int64_t size) : reads_(fd, size) {}

  static const heif_reader* reader();

  // The errno of a read the system failed, which libheif cannot pass on; 0 when none did.
  int systemError() const { return reads_.systemError(); }

 private:
  WindowedReads reads_;
  std::int64_t position_ = 0;
};

}  // namespace pairwell::heif
