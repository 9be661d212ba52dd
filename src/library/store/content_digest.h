#pragma once

#include <xxhash.h>

#include <cstddef>
#include <memory>
#include <string>

namespace pairwell::photos {

// The XXH3-128 digest of a Live Photo: the photo's bytes, then the movie's, fed in pieces.
class ContentDigest {
 public:
  ContentDigest();

  void add(const void* bytes, std::size_t size);
  // The 16 bytes of the digest so far, most significant first.
  std::string value() const;

 private:
  struct StateFreer {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
  };
  std::unique_ptr<XXH3_state_t, StateFreer> state_;
};

}  // namespace pairwell::photos
