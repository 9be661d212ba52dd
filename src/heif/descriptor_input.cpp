/*
 * Serves libheif's reader callbacks from a DescriptorInput, with libheif passing the object back
 * as `self`. Reads go through the overridable read(), and `position_` tracks libheif's cursor
 * between calls.
 */
#include "heif/descriptor_input.h"

namespace pairwell::heif {

const heif_reader* DescriptorInput::reader() {
  // One static table serves every instance; only `self` tells them apart.
  static const heif_reader functions = {
      .reader_api_version = 1,
      .get_position = [](void* self) { return static_cast<DescriptorInput*>(self)->position_; },
      .read =
          [](void* into, std::size_t size, void* self) {
            auto* input = static_cast<DescriptorInput*>(self);
            // libheif takes nonzero as failure; the position advances only after a read succeeds.
            if (!input->read(into, size, input->position_)) {
              return 1;
            }
            input->position_ += static_cast<std::int64_t>(size);
            return 0;
          },
      .seek =
          [](std::int64_t position, void* self) {
            auto* input = static_cast<DescriptorInput*>(self);
            // Seeking to exactly the end is allowed; past it, or before the start, fails.
            if (position < 0 || position > input->reads_.size()) {
              return 1;
            }
            input->position_ = position;
            return 0;
          },
      .wait_for_file_size =
          [](std::int64_t size, void* self) {
            // The file is whole from the start, so a size within it is reached at once and never
            // grows.
            return size <= static_cast<DescriptorInput*>(self)->reads_.size()
                       ? heif_reader_grow_status_size_reached
                       : heif_reader_grow_status_size_beyond_eof;
          },
  };
  return &functions;
}

}  // namespace pairwell::heif
