#pragma once

#include <optional>
#include <string>

#include "base/file_location.h"

namespace pairwell {

struct LivePhotoPair {
  FileLocation photo;
  FileLocation video;
  // The photo's content identifier, when it carries one.
  std::optional<std::string> identifier;

  // "LIVE_" and the first 12 characters of the identifier without hyphens, or the photo's file
  // name without its extension when there is no identifier.
  std::string displayName() const;
};

}  // namespace pairwell
