#include "library/recording_photo_library.h"

#include <optional>
#include <utility>

namespace pairwell::photos {
namespace {

std::string typeName(ResourceType type) {
  switch (type) {
    case ResourceType::photo:
      return "photo";
    case ResourceType::pairedVideo:
      return "pairedVideo";
  }
  return "type" + std::to_string(static_cast<int>(type));
}

}  // namespace

class RecordingPhotoLibrary::RecordingCreationRequest : public AssetCreationRequest {
 public:
  explicit RecordingCreationRequest(RecordingPhotoLibrary& library) : library_(library) {}

  void addResource(ResourceType type, const FileLocation& fileURL,
                   const ResourceCreationOptions& options) override {
    library_.append("addResource " + typeName(type) + " " + fileURL.native() +
                    (options.shouldMoveFile == MoveFile::yes ? " move=yes" : " move=no"));
    library_.keep(options);
    (type == ResourceType::photo ? asset_.photo : asset_.video) = fileURL.native();
  }

  std::shared_ptr<const AssetPlaceholder> placeholderForCreatedAsset() const override {
    return placeholder_;
  }

  // As if the library had taken the files where they are.
  void fillPlaceholder(const std::optional<CreatedAsset>& asset) {
    placeholder_->fill(asset.value_or(asset_));
  }

 private:
  RecordingPhotoLibrary& library_;
  CreatedAsset asset_;
  std::shared_ptr<AssetPlaceholder> placeholder_ = std::make_shared<AssetPlaceholder>();
};

class RecordingPhotoLibrary::RecordingChangeSet : public ChangeSet {
 public:
  explicit RecordingChangeSet(RecordingPhotoLibrary& library) : library_(library) {}

  AssetCreationRequest& creationRequestForAsset() override {
    library_.append("creationRequestForAsset");
    requests_.push_back(std::make_unique<RecordingCreationRequest>(library_));
    return *requests_.back();
  }

  void fillPlaceholders(const std::vector<CreatedAsset>& assets) {
    for (std::size_t i = 0; i < requests_.size(); ++i) {
      requests_[i]->fillPlaceholder(i < assets.size() ? std::optional(assets[i]) : std::nullopt);
    }
  }

 private:
  RecordingPhotoLibrary& library_;
  std::vector<std::unique_ptr<RecordingCreationRequest>> requests_;
};

void RecordingPhotoLibrary::setCreatedAssets(std::vector<CreatedAsset> assets) {
  std::lock_guard lock(mutex_);
  createdAssets_ = std::move(assets);
}

void RecordingPhotoLibrary::setStatus(AuthorizationStatus status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void RecordingPhotoLibrary::setAccessDenial(std::optional<AccessDenial> denial) {
  std::lock_guard lock(mutex_);
  denial_ = std::move(denial);
}

std::optional<AccessDenial> RecordingPhotoLibrary::accessDenial() {
  std::lock_guard lock(mutex_);
  return denial_;
}

void RecordingPhotoLibrary::setChangeResult(bool success, std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  changeSucceeds_ = success;
  changeError_ = std::move(error);
}

void RecordingPhotoLibrary::requestAuthorization(AccessLevel level,
                                                 std::function<void(AuthorizationStatus)> handler) {
  append(level == AccessLevel::addOnly
             ? std::string("requestAuthorization addOnly")
             : "requestAuthorization level" + std::to_string(static_cast<int>(level)));
  enqueue([this, handler = std::move(handler)] {
    AuthorizationStatus status;
    {
      std::lock_guard lock(mutex_);
      status = status_;
    }
    handler(status);
  });
}

void RecordingPhotoLibrary::performChanges(
    std::function<void(ChangeSet&)> changeBlock,
    std::function<void(bool success, std::exception_ptr error)> completion, ChangeOptions options) {
  append("performChanges");
  {
    std::lock_guard lock(mutex_);
    changeOptions_.push_back(options);
  }
  // The block and the completion are separate steps, so a test can look between them.
  enqueue([this, changeBlock = std::move(changeBlock), completion = std::move(completion),
           cancellation = options.cancellation] {
    auto changes = std::make_shared<RecordingChangeSet>(*this);
    changeBlock(*changes);
    enqueue([this, changes, completion, cancellation] {
      bool success;
      std::exception_ptr error;
      std::vector<CreatedAsset> assets;
      {
        std::lock_guard lock(mutex_);
        success = changeSucceeds_;
        error = changeError_;
        assets = createdAssets_;
      }
      if (stopRequested(cancellation.get())) {
        completion(false, std::make_exception_ptr(Cancelled()));
        return;
      }
      if (success) {
        changes->fillPlaceholders(assets);
      }
      completion(success, success ? nullptr : error);
    });
  });
}

std::vector<std::string> RecordingPhotoLibrary::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<ResourceCreationOptions> RecordingPhotoLibrary::resourceOptions() const {
  std::lock_guard lock(mutex_);
  return resourceOptions_;
}

std::vector<ChangeOptions> RecordingPhotoLibrary::changeOptions() const {
  std::lock_guard lock(mutex_);
  return changeOptions_;
}

void RecordingPhotoLibrary::keep(const ResourceCreationOptions& options) {
  std::lock_guard lock(mutex_);
  resourceOptions_.push_back(options);
}

std::size_t RecordingPhotoLibrary::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

bool RecordingPhotoLibrary::runNext() {
  std::function<void()> step;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
      return false;
    }
    step = std::move(pending_.front());
    pending_.pop_front();
  }
  step();
  return true;
}

std::size_t RecordingPhotoLibrary::runAll() {
  std::size_t ran = 0;
  while (runNext()) {
    ++ran;
  }
  return ran;
}

void RecordingPhotoLibrary::append(std::string entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

void RecordingPhotoLibrary::enqueue(std::function<void()> step) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(step));
}

}  // namespace pairwell::photos
