#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "library/photo_library.h"

namespace pairwell::photos {

// A photo library for tests. It answers with the status and change-set result a test sets (a
// successful set fills each placeholder as "added" with the request's own files, or with what the
// test set through setCreatedAssets), holds every handler, change block and completion until the
// test runs it, and logs every call in order:
//   "requestAuthorization addOnly"
//   "performChanges"
//   "creationRequestForAsset"
//   "addResource photo /a/IMG_1.JPG move=no"   (type photo or pairedVideo, the path, the flag)
// A change set whose cancellation has been requested by the time its completion step runs fails
// with Cancelled and fills nothing. The options of every resource and change set are kept for
// tests to look at. Any thread may call it; the waiting steps run on the thread that calls
// runNext or runAll.
class RecordingPhotoLibrary : public PhotoLibraryPlatform, public PhotoLibrary {
 public:
  // The status the next authorization handlers receive (authorized unless set).
  void setStatus(AuthorizationStatus status);
  // What accessDenial answers (nothing unless set).
  void setAccessDenial(std::optional<AccessDenial> denial);
  // What the next change-set completions receive (success unless set).
  void setChangeResult(bool success, std::exception_ptr error = nullptr);
  // What the placeholders of the next successful change sets are filled with, by request index;
  // requests beyond the list get their own files as "added".
  void setCreatedAssets(std::vector<CreatedAsset> assets);

  void requestAuthorization(AccessLevel level,
                            std::function<void(AuthorizationStatus)> handler) override;
  std::optional<AccessDenial> accessDenial() override;
  PhotoLibrary& sharedPhotoLibrary() override { return *this; }
  void performChanges(std::function<void(ChangeSet&)> changeBlock,
                      std::function<void(bool success, std::exception_ptr error)> completion,
                      ChangeOptions options = {}) override;

  // Every call so far, in order.
  std::vector<std::string> log() const;
  // The options of every addResource call so far, in order.
  std::vector<ResourceCreationOptions> resourceOptions() const;
  // The options of every performChanges call so far, in order.
  std::vector<ChangeOptions> changeOptions() const;
  // How many handlers, change blocks and completions wait to be run.
  std::size_t pendingCount() const;
  // Runs the oldest waiting step; returns false when none waits.
  bool runNext();
  // Runs waiting steps, including those they lead to, until none waits; returns how many ran.
  std::size_t runAll();

 private:
  class RecordingChangeSet;
  class RecordingCreationRequest;

  void append(std::string entry);
  void keep(const ResourceCreationOptions& options);
  void enqueue(std::function<void()> step);

  mutable std::mutex mutex_;
  AuthorizationStatus status_ = statusAuthorized;
  std::optional<AccessDenial> denial_;
  bool changeSucceeds_ = true;
  std::exception_ptr changeError_;
  std::vector<CreatedAsset> createdAssets_;
  std::vector<std::string> log_;
  std::vector<ResourceCreationOptions> resourceOptions_;
  std::vector<ChangeOptions> changeOptions_;
  std::deque<std::function<void()>> pending_;
};

}  // namespace pairwell::photos
