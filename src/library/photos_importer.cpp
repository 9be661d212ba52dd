#include "library/photos_importer.h"

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/error.h"

namespace pairwell {
namespace {

using Placeholders = std::vector<std::shared_ptr<const photos::AssetPlaceholder>>;

// What the paths of files inside `folders` start with: each folder's standardised path and "/".
std::vector<std::string> insidePrefixes(const std::vector<FileLocation>& folders) {
  std::vector<std::string> prefixes;
  for (const FileLocation& folder : folders) {
    std::string path = standardizedPath(folder.native());
    if (!path.empty()) {
      prefixes.push_back(path + "/");
    }
  }
  return prefixes;
}

// Whether `file` lies inside one of the folders whose `insidePrefixes` are given (compared as
// standardised paths, by whole names).
photos::PrivateCopy privateCopyOf(const FileLocation& file,
                                  const std::vector<std::string>& privatePrefixes) {
  std::string path = standardizedPath(file.native());
  for (const std::string& prefix : privatePrefixes) {
    if (path.size() > prefix.size() && path.starts_with(prefix)) {
      return photos::PrivateCopy::yes;
    }
  }
  return photos::PrivateCopy::no;
}

// The folders whose walks may have listed a source, and the files the user named, each as a
// standardised path.
struct WalkedFolders {
  std::unordered_set<std::string> folders;
  std::unordered_set<std::string> named;
};

WalkedFolders walkedFolders(const ImportOptions& options) {
  WalkedFolders walked;
  for (const FileLocation& input : options.inputs) {
    std::string path = standardizedPath(input.native());
    walked.folders.insert(path);
    walked.named.insert(path);
  }
  for (const FileLocation& folder : options.privateFolders) {
    walked.folders.insert(standardizedPath(folder.native()));
  }
  return walked;
}

// The nearest folder above `file` whose walk listed it; empty for a file the user named itself,
// or one that no walk listed.
FileLocation listedBelowOf(const FileLocation& file, const WalkedFolders& walked) {
  std::string path = standardizedPath(file.native());
  if (walked.named.contains(path)) {
    return {};
  }
  std::string_view above = path;
  while (true) {
    std::size_t slash = above.rfind('/');
    if (slash == std::string_view::npos || slash == 0) {
      return {};
    }
    above = above.substr(0, slash);
    if (walked.folders.contains(std::string(above))) {
      return FileLocation(std::string(above));
    }
  }
}

std::shared_ptr<const photos::AssetPlaceholder> addPair(
    photos::ChangeSet& changes, const LivePhotoPair& pair,
    const std::vector<std::string>& privatePrefixes, const WalkedFolders& walked) {
  photos::AssetCreationRequest& request = changes.creationRequestForAsset();
  photos::ResourceCreationOptions photoOptions;
  photoOptions.shouldMoveFile = photos::MoveFile::no;
  photoOptions.privateCopy = privateCopyOf(pair.photo, privatePrefixes);
  photoOptions.contentIdentifier = pair.identifier;
  photoOptions.listedBelow = listedBelowOf(pair.photo, walked);
  photos::ResourceCreationOptions videoOptions;
  videoOptions.shouldMoveFile = photos::MoveFile::no;
  videoOptions.privateCopy = privateCopyOf(pair.video, privatePrefixes);
  videoOptions.listedBelow = listedBelowOf(pair.video, walked);
  request.addResource(photos::ResourceType::photo, pair.photo, photoOptions);
  request.addResource(photos::ResourceType::pairedVideo, pair.video, videoOptions);
  return request.placeholderForCreatedAsset();
}

// Where the assets went, in request order; empty unless the library filled every placeholder.
// The placeholders are let go, so a big import does not hold every place twice.
std::vector<ImportedAsset> createdAssets(Placeholders& placeholders) {
  for (const auto& placeholder : placeholders) {
    if (!placeholder->createdAsset()) {
      return {};
    }
  }
  std::vector<ImportedAsset> assets;
  assets.reserve(placeholders.size());
  for (auto& placeholder : placeholders) {
    assets.push_back(*placeholder->createdAsset());
    // Each one goes as soon as it is copied, unless the library still holds it.
    placeholder.reset();
  }
  placeholders.clear();
  placeholders.shrink_to_fit();
  return assets;
}

ImportResult resultOfChanges(bool success, const std::exception_ptr& error, std::int64_t count,
                             Placeholders& placeholders) {
  if (success) {
    return ImportResult::success(count, createdAssets(placeholders));
  }
  if (error && isCancellation(error)) {
    // A stopped import is no failure of the library's: it is passed on as it is.
    return ImportResult::failure(error);
  }
  std::string message = error ? localizedDescription(error) : std::string("未知错误");
  return ImportResult::failure(std::make_exception_ptr(ImporterError::photosFailed(message)));
}

}  // namespace

PhotosImporter::PhotosImporter(photos::PhotoLibraryPlatform& photos, TaskQueue& mainQueue)
    : photos_(photos), mainQueue_(mainQueue) {}

void PhotosImporter::importPairs(std::vector<LivePhotoPair> pairs,
                                 std::function<void(ImportResult)> completion,
                                 ImportOptions options) const {
  // The call holds on to the platform and the queue, not to this object, so releasing the
  // importer mid-call does not cut the call short.
  photos::PhotoLibraryPlatform& platform = photos_;
  TaskQueue& mainQueue = mainQueue_;
  auto captured = std::make_shared<const std::vector<LivePhotoPair>>(std::move(pairs));
  auto handler = [&platform, &mainQueue, captured, completion = std::move(completion),
                  options = std::move(options)](photos::AuthorizationStatus status) {
    if (status != photos::statusAuthorized && status != photos::statusLimited) {
      std::optional<photos::AccessDenial> denial = platform.accessDenial();
      ImporterError error =
          denial ? ImporterError::photosDenied(denial->folder, systemReason(denial->systemError))
                 : ImporterError::photosDenied();
      mainQueue.async([completion, error] {
        completion(ImportResult::failure(std::make_exception_ptr(error)));
      });
      return;
    }
    auto count = static_cast<std::int64_t>(captured->size());
    // Written by the change block and read by the completion, which the library runs after it.
    auto placeholders = std::make_shared<Placeholders>();
    platform.sharedPhotoLibrary().performChanges(
        [captured, placeholders, privateFolders = options.privateFolders,
         walked = walkedFolders(options)](photos::ChangeSet& changes) mutable {
          std::vector<std::string> privatePrefixes = insidePrefixes(privateFolders);
          for (const LivePhotoPair& pair : *captured) {
            placeholders->push_back(addPair(changes, pair, privatePrefixes, walked));
          }
          // The requests hold what they need; the pairs need not stay for the whole set.
          captured.reset();
        },
        [&mainQueue, completion, count, placeholders](bool success, std::exception_ptr error) {
          mainQueue.async([completion, result = resultOfChanges(success, error, count,
                                                                *placeholders)]() mutable {
            completion(std::move(result));
          });
        },
        photos::ChangeOptions{options.progress, options.cancellation});
  };
  platform.requestAuthorization(photos::AccessLevel::addOnly, std::move(handler));
}

}  // namespace pairwell
