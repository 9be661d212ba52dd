#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/file_location.h"

namespace pairwell {

// Whether a file is this run's own unpacked copy, in a private folder that nobody else uses and
// that is removed after the import, rather than a file of the user's.
enum class Unpacked { no, yes };

// Where the scan found one file of a pair.
struct FileOrigin {
  // The folder whose walk listed the file: a folder the user handed over, or an unpacking folder.
  // Nothing below it was a link then. Null for a file the user named itself, which may be a link.
  // Shared by the files of one walk.
  std::shared_ptr<const FileLocation> listedIn;
  Unpacked unpacked = Unpacked::no;

  bool operator==(const FileOrigin& other) const {
    return unpacked == other.unpacked &&
           (listedIn ? other.listedIn && *listedIn == *other.listedIn : !other.listedIn);
  }
};

struct LivePhotoPair {
  FileLocation photo;
  FileLocation video;
  // The photo's content identifier, when it carries one.
  std::optional<std::string> identifier = std::nullopt;
  FileOrigin photoOrigin = {};
  FileOrigin videoOrigin = {};

  // "LIVE_" and the first 12 characters of the identifier without hyphens, or the photo's file
  // name without its extension when there is no identifier.
  std::string displayName() const;
};

}  // namespace pairwell
