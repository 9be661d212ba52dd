#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/store/disk_change_set.h"
#include "library/store/test_files.h"

// Applying change sets straight to an on-disk library, for tests of the library's own rules.
namespace pairwell::testing {

struct SourcePair {
  std::filesystem::path photo;
  std::filesystem::path video;
  photos::PrivateCopy privateCopy = photos::PrivateCopy::no;
};

// Writes a pair "<folder>/<name>.JPG" and "<folder>/<name>.MOV" holding `photoBytes` and
// `videoBytes`.
inline SourcePair writePair(const std::filesystem::path& folder, const std::string& name,
                            const std::string& photoBytes, const std::string& videoBytes) {
  SourcePair pair{folder / (name + ".JPG"), folder / (name + ".MOV")};
  writeFile(pair.photo, photoBytes);
  writeFile(pair.video, videoBytes);
  return pair;
}

// Applies one change set with a Live Photo per pair to `library`/`day`; returns what each became.
// Throws what the set throws.
inline std::vector<photos::CreatedAsset> applySet(const std::filesystem::path& library,
                                                  const std::string& day,
                                                  const std::vector<SourcePair>& pairs,
                                                  const photos::ChangeOptions& options = {},
                                                  const photos::BeforePlacement& before = {}) {
  photos::DiskChangeSet changes;
  std::vector<std::shared_ptr<const photos::AssetPlaceholder>> placeholders;
  for (const SourcePair& pair : pairs) {
    photos::AssetCreationRequest& request = changes.creationRequestForAsset();
    photos::ResourceCreationOptions resourceOptions;
    resourceOptions.privateCopy = pair.privateCopy;
    request.addResource(photos::ResourceType::photo, pair.photo, resourceOptions);
    request.addResource(photos::ResourceType::pairedVideo, pair.video, resourceOptions);
    placeholders.push_back(request.placeholderForCreatedAsset());
  }
  changes.apply(library, day, options, {}, before);
  std::vector<photos::CreatedAsset> assets;
  for (const auto& placeholder : placeholders) {
    assets.push_back(placeholder->createdAsset().value());
  }
  return assets;
}

inline photos::CreatedAsset added(const std::filesystem::path& folder, const std::string& stem,
                                  const std::string& photoExtension = "JPG",
                                  const std::string& videoExtension = "MOV") {
  return {photos::CreatedAsset::Outcome::added, (folder / (stem + "." + photoExtension)).native(),
          (folder / (stem + "." + videoExtension)).native()};
}

inline photos::CreatedAsset kept(const std::filesystem::path& folder, const std::string& stem) {
  return {photos::CreatedAsset::Outcome::kept, (folder / (stem + ".JPG")).native(),
          (folder / (stem + ".MOV")).native()};
}

inline ino_t inodeOf(const std::filesystem::path& file) {
  struct stat status {};
  ::lstat(file.c_str(), &status);
  return status.st_ino;
}

}  // namespace pairwell::testing
