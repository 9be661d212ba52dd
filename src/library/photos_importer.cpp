#include "library/photos_importer.h"

#include <memory>
#include <utility>

namespace pairwell {
namespace {

using Placeholders = std::vector<std::shared_ptr<const photos::AssetPlaceholder>>;

std::shared_ptr<const photos::AssetPlaceholder> addPair(photos::ChangeSet& changes,
                                                        const LivePhotoPair& pair) {
  photos::AssetCreationRequest& request = changes.creationRequestForAsset();
  photos::ResourceCreationOptions photoOptions;
  photoOptions.shouldMoveFile = photos::MoveFile::no;
  photos::ResourceCreationOptions videoOptions;
  videoOptions.shouldMoveFile = photos::MoveFile::no;
  request.addResource(photos::ResourceType::photo, pair.photo, photoOptions);
  request.addResource(photos::ResourceType::pairedVideo, pair.video, videoOptions);
  return request.placeholderForCreatedAsset();
}

// Where the assets went, in request order; empty unless the library filled every placeholder.
std::vector<ImportedAsset> createdAssets(const Placeholders& placeholders) {
  std::vector<ImportedAsset> assets;
  assets.reserve(placeholders.size());
  for (const auto& placeholder : placeholders) {
    if (!placeholder->createdAsset()) {
      return {};
    }
    assets.push_back(*placeholder->createdAsset());
  }
  return assets;
}

ImportResult resultOfChanges(bool success, const std::exception_ptr& error, std::int64_t count,
                             const Placeholders& placeholders) {
  if (success) {
    return ImportResult::success(count, createdAssets(placeholders));
  }
  std::string message = error ? localizedDescription(error) : std::string("未知错误");
  return ImportResult::failure(std::make_exception_ptr(ImporterError::photosFailed(message)));
}

}  // namespace

PhotosImporter::PhotosImporter(photos::PhotoLibraryPlatform& photos, queues::TaskQueue& mainQueue)
    : photos_(photos), mainQueue_(mainQueue) {}

void PhotosImporter::importPairs(std::vector<LivePhotoPair> pairs,
                                 std::function<void(ImportResult)> completion,
                                 ImportOptions /*options*/) const {
  // The call holds on to the platform and the queue, not to this object, so releasing the
  // importer mid-call does not cut the call short.
  photos::PhotoLibraryPlatform& platform = photos_;
  queues::TaskQueue& mainQueue = mainQueue_;
  auto captured = std::make_shared<const std::vector<LivePhotoPair>>(std::move(pairs));
  auto handler = [&platform, &mainQueue, captured,
                  completion = std::move(completion)](photos::AuthorizationStatus status) {
    if (status != photos::statusAuthorized && status != photos::statusLimited) {
      mainQueue.async([completion] {
        completion(ImportResult::failure(std::make_exception_ptr(ImporterError::photosDenied())));
      });
      return;
    }
    auto count = static_cast<std::int64_t>(captured->size());
    // Written by the change block and read by the completion, which the library runs after it.
    auto placeholders = std::make_shared<Placeholders>();
    platform.sharedPhotoLibrary().performChanges(
        [captured, placeholders](photos::ChangeSet& changes) {
          for (const LivePhotoPair& pair : *captured) {
            placeholders->push_back(addPair(changes, pair));
          }
        },
        [&mainQueue, completion, count, placeholders](bool success, std::exception_ptr error) {
          mainQueue.async(
              [completion, result = resultOfChanges(success, error, count, *placeholders)] {
                completion(result);
              });
        });
  };
  platform.requestAuthorization(photos::AccessLevel::addOnly, std::move(handler));
}

}  // namespace pairwell
