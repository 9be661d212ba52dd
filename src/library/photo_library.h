#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/progress.h"

// The photo library as the writer sees it: an add-only access request, the shared library, and
// change sets of asset creation requests. Handlers and completions run on threads of the
// library's own, never on the caller's.
namespace pairwell::photos {

enum class AccessLevel { addOnly = 1 };

// 0 not determined, 1 restricted, 2 denied, 3 authorized, 4 limited; other values may occur.
using AuthorizationStatus = int;
inline constexpr AuthorizationStatus statusNotDetermined = 0;
inline constexpr AuthorizationStatus statusRestricted = 1;
inline constexpr AuthorizationStatus statusDenied = 2;
inline constexpr AuthorizationStatus statusAuthorized = 3;
inline constexpr AuthorizationStatus statusLimited = 4;

enum class ResourceType { photo = 1, pairedVideo = 9 };

enum class MoveFile { no, yes };

// Whether a source is this run's own unpacked copy, inside a private folder that nobody else uses
// and that is removed after the import, rather than a file of the user's.
enum class PrivateCopy { no, yes };

struct ResourceCreationOptions {
  MoveFile shouldMoveFile = MoveFile::no;
  // yes: the library may take the file by hard link instead of copying it, and may change its
  // mode; the bytes are never changed.
  PrivateCopy privateCopy = PrivateCopy::no;
  // The content identifier found in the file, kept with the asset when the library has a place
  // for it.
  std::optional<std::string> contentIdentifier;
  // The folder whose walk found the file (a folder the user handed over, or an unpacking
  // folder), when a walk found it: nothing below that folder was a link then, so the library
  // follows none there and refuses the file when one appeared since. Empty for a file the user
  // named itself, which may be a link.
  FileLocation listedBelow;
};

// What became of one creation request once its change set was applied.
struct CreatedAsset {
  enum class Outcome {
    added,  // its files were written now
    kept,   // the same asset was already in the library, so nothing was written
  };
  Outcome outcome = Outcome::added;
  // The library's files that hold the asset's still and movie, as absolute paths. Plain texts: a
  // FileLocation keeps every component apart as well, ten times the memory in an import of a
  // hundred thousand Live Photos.
  std::string photo;
  std::string video;

  bool operator==(const CreatedAsset&) const = default;
};

// Stands for the asset a creation request makes. It is filled in when the change set has been
// applied, before the change set's completion runs, and stays empty when the set fails.
class AssetPlaceholder {
 public:
  const std::optional<CreatedAsset>& createdAsset() const { return createdAsset_; }
  void fill(CreatedAsset asset) { createdAsset_ = std::move(asset); }

 private:
  std::optional<CreatedAsset> createdAsset_;
};

// One new asset in a change set.
class AssetCreationRequest {
 public:
  virtual ~AssetCreationRequest() = default;
  virtual void addResource(ResourceType type, const FileLocation& fileURL,
                           const ResourceCreationOptions& options) = 0;
  // The placeholder of the asset this request makes; the same object on every call.
  virtual std::shared_ptr<const AssetPlaceholder> placeholderForCreatedAsset() const = 0;
};

// The requests made inside one change block; they are applied together or not at all.
class ChangeSet {
 public:
  virtual ~ChangeSet() = default;
  // A new creation request that lives as long as the change set.
  virtual AssetCreationRequest& creationRequestForAsset() = 0;
};

// What a caller may add to one change set.
struct ChangeOptions {
  // Hears how writing moves on (ProgressStep::writing, in bytes), on a thread of the library's.
  ProgressHandler progress;
  // Once requested, a set that is not yet recorded as complete is rolled back and fails with
  // Cancelled; a set already recorded as complete finishes.
  std::shared_ptr<const Cancellation> cancellation;
};

class PhotoLibrary {
 public:
  virtual ~PhotoLibrary() = default;
  // Runs `changeBlock` once on a thread of the library's, applies what it requested as one change
  // set, then calls `completion` once with the success flag and, on failure, an optional error
  // (a null pointer when the library gives none; Cancelled when `options` cancelled the set).
  virtual void performChanges(
      std::function<void(ChangeSet&)> changeBlock,
      std::function<void(bool success, std::exception_ptr error)> completion,
      ChangeOptions options = {}) = 0;
};

// Why a library refuses access: the folder it cannot write into, and the errno value saying why.
struct AccessDenial {
  std::string folder;
  int systemError = 0;
};

class PhotoLibraryPlatform {
 public:
  virtual ~PhotoLibraryPlatform() = default;
  // Calls `handler` once, on a thread of the library's, with the resulting status.
  virtual void requestAuthorization(AccessLevel level,
                                    std::function<void(AuthorizationStatus)> handler) = 0;
  // Why access is refused now, when the library can tell; asked by a handler that was refused.
  virtual std::optional<AccessDenial> accessDenial() { return std::nullopt; }
  virtual PhotoLibrary& sharedPhotoLibrary() = 0;
};

}  // namespace pairwell::photos
