#pragma once

#include <sys/stat.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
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
  // The folder whose walk listed both halves; empty: the user named them.
  std::filesystem::path listedBelow = {};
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
    resourceOptions.listedBelow = pair.listedBelow;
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

}  // namespace pairwell::testing

namespace pairwell::photos {

// How tests print what became of a request.
inline void PrintTo(const CreatedAsset& asset, std::ostream* out) {
  *out << (asset.outcome == CreatedAsset::Outcome::added ? "added " : "kept ") << asset.photo
       << " + " << asset.video;
}

}  // namespace pairwell::photos

namespace pairwell::testing {

// A signal given once, by whichever comes first: the step a test waits for (true), or the end of
// the work that should have reached it (false), so a test that waits for it never hangs.
class OnceSignal {
 public:
  void tell(bool reached) {
    std::call_once(once_, [&] { told_.set_value(reached); });
  }
  // Blocks until told; whether the step was reached. Any number of threads may wait.
  bool wait() { return future_.get(); }

 private:
  std::promise<bool> told_;
  std::shared_future<bool> future_ = told_.get_future().share();
  std::once_flag once_;
};

inline ino_t inodeOf(const std::filesystem::path& file) {
  struct stat status {};
  ::lstat(file.c_str(), &status);
  return status.st_ino;
}

}  // namespace pairwell::testing
