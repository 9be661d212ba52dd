#include "library/photos_importer.h"

#include <optional>
#include <utility>

#include "base/error.h"

namespace pairwell {
namespace {

ImportResult resultOf(photos::ChangeOutcome outcome, std::int64_t count) {
  if (!outcome.error) {
    return ImportResult::success(count, std::move(outcome.placements));
  }
  try {
    std::rethrow_exception(outcome.error);
  } catch (const photos::AccessRefused& refused) {
    // A folder the set found shut is the same refusal as one found before it started.
    return ImportResult::failure(std::make_exception_ptr(
        ImporterError::photosDenied(refused.folder(), systemReason(refused.systemError()))));
  } catch (...) {
    // Any other failure is the library's own, below.
  }
  if (isCancellation(outcome.error)) {
    // A stopped import is no failure of the library's: it is passed on as it is.
    return ImportResult::failure(outcome.error);
  }
  return ImportResult::failure(
      std::make_exception_ptr(ImporterError::photosFailed(localizedDescription(outcome.error))));
}

}  // namespace

PhotosImporter::PhotosImporter(photos::PhotoLibrary& library, TaskQueue& mainQueue)
    : library_(library), mainQueue_(mainQueue) {}

void PhotosImporter::importPairs(std::vector<LivePhotoPair> pairs,
                                 std::function<void(ImportResult)> completion,
                                 ImportOptions options) const {
  // The call holds on to the library and the queue, not to this object, so releasing the
  // importer mid-call does not cut the call short.
  photos::PhotoLibrary& library = library_;
  TaskQueue& mainQueue = mainQueue_;
  auto handler =
      [&library, &mainQueue, pairs = std::move(pairs), completion = std::move(completion),
       options = std::move(options)](std::optional<photos::AccessDenial> denial) mutable {
        if (denial) {
          ImporterError error =
              ImporterError::photosDenied(denial->folder, systemReason(denial->systemError));
          mainQueue.async([completion, error] {
            completion(ImportResult::failure(std::make_exception_ptr(error)));
          });
          return;
        }
        auto count = static_cast<std::int64_t>(pairs.size());
        library.addLivePhotos(
            std::move(pairs), photos::ChangeOptions{options.progress, options.cancellation},
            [&mainQueue, completion, count](photos::ChangeOutcome outcome) {
              mainQueue.async([completion, result = resultOf(std::move(outcome), count)]() mutable {
                completion(std::move(result));
              });
            });
      };
  library.requestAddAccess(std::move(handler));
}

}  // namespace pairwell
