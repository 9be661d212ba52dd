#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/progress.h"
#include "scan/live_photo_pair.h"

// The photo library as the writer sees it: it takes Live Photos (a still and its movie, with where
// each came from) and answers with where each one is now. Answers come on threads of the
// library's own, never on the caller's.
namespace pairwell::photos {

// Where one Live Photo of a change set is in the library, once the set has been applied.
struct Placement {
  enum class Outcome {
    added,  // its files were written now
    kept,   // the same Live Photo was in the library already, so nothing was written
  };
  Outcome outcome = Outcome::added;
  // The library's files that hold its still and movie, as absolute paths. Plain texts: a
  // FileLocation keeps every component apart as well, ten times the memory in an import of a
  // hundred thousand Live Photos.
  std::string photo;
  std::string video;

  bool operator==(const Placement&) const = default;
};

// Why a library cannot take Live Photos now: the folder it cannot write into, and the errno value
// saying why.
struct AccessDenial {
  std::string folder;
  int systemError = 0;
};

// Thrown, as a change set's error, by a library that cannot add Live Photos because a folder it
// must write into refuses: what() names the folder and says why.
class AccessRefused : public Error {
 public:
  AccessRefused(const std::string& folder, int systemError)
      : Error("照片库文件夹" + inQuotes(folder) + "无法写入：" + systemReason(systemError),
              systemError),
        folder_(folder) {}

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// What a caller may add to one change set.
struct ChangeOptions {
  // Hears how writing moves on (ProgressStep::writing, in bytes, and ProgressStep::waiting), on a
  // thread of the library's.
  ProgressHandler progress;
  // Once requested, a set that is not yet recorded as complete is rolled back and fails with
  // Cancelled; a set already recorded as complete finishes.
  std::shared_ptr<const Cancellation> cancellation;
};

// What one change set came to: where each Live Photo is, in the order they were handed over; or,
// when the set failed as a whole, why (Cancelled when its options cancelled it).
struct ChangeOutcome {
  std::vector<Placement> placements;
  std::exception_ptr error;
};

class PhotoLibrary {
 public:
  virtual ~PhotoLibrary() = default;

  // Calls `handler` once, on a thread of the library's, with nothing when Live Photos may be
  // added now, or with why not.
  virtual void requestAddAccess(std::function<void(std::optional<AccessDenial>)> handler) = 0;

  // Adds `livePhotos` as one change set, all or nothing: each pair's photo and video become one
  // Live Photo, the source files only read. Calls `completion` once, on a thread of the
  // library's.
  virtual void addLivePhotos(std::vector<LivePhotoPair> livePhotos, ChangeOptions options,
                             std::function<void(ChangeOutcome)> completion) = 0;
};

}  // namespace pairwell::photos
