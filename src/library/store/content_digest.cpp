/*
 * Computes an XXH3-128 digest in a stream: the constructor allocates and resets the state, add
 * feeds bytes in any number of calls, and value reads the digest without ending the stream.
 */
#include "library/store/content_digest.h"

#include <new>

namespace pairwell::photos {

ContentDigest::ContentDigest() : state_(XXH3_createState()) {
  // A null state means the allocation failed, reported as std::bad_alloc.
  if (!state_) {
    throw std::bad_alloc();
  }
  XXH3_128bits_reset(state_.get());
}

void ContentDigest::add(const void* bytes, std::size_t size) {
  XXH3_128bits_update(state_.get(), bytes, size);
}

std::string ContentDigest::value() const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_.get()));
  return std::string(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
}

}  // namespace pairwell::photos
