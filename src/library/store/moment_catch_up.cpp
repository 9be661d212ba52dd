#include "library/store/moment_catch_up.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "base/cancellation.h"
#include "base/folder_listing.h"
#include "base/side_by_side.h"
#include "base/unique_fd.h"
#include "media/capture_moment_reading.h"

namespace pairwell::photos {
namespace {

// Live Photos read and recorded together: enough that a transaction's cost is spread thin, few
// enough that a writer waiting for the catalogue waits a moment only.
constexpr std::size_t kBatch = 256;
// How many readers go side by side: reading headers waits on the disk as much as it computes.
constexpr std::size_t kReadersAtOnce = 4;

constexpr auto kRelaxed = sqlite::Connection::Durability::relaxed;

UniqueFd openHalf(int day, const std::string& name) {
  return UniqueFd(
      ::openat(day, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
}

// When the Live Photo `unread` of the open library folder `library` was taken, as its halves
// say; as it was added (`now` being that moment) when they cannot be read.
media::CaptureMoment momentOf(int library, const Catalogue::Unread& unread, media::Moment now) {
  UniqueFd day(::openat(library, unread.folder.c_str(), kFolderFlags));
  UniqueFd photo = day.valid() ? openHalf(day.get(), unread.photoName) : UniqueFd();
  UniqueFd video = day.valid() ? openHalf(day.get(), unread.videoName) : UniqueFd();
  struct stat status {};
  if (!photo.valid() || ::fstat(photo.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return media::chooseCaptureMoment({}, {}, {}, now);
  }
  return media::captureMomentOf(photo.get(), video.valid() ? video.get() : -1, status, now);
}

}  // namespace

void readMissingMoments(Catalogue& catalogue, int library, ThreadPool* workers,
                        const StopCheck& stop, const MomentsRead& progress) {
  if (catalogue.readOnly()) {
    return;
  }
  std::int64_t total = catalogue.countWithoutMoments();
  std::int64_t done = 0;
  media::Moment now = media::currentMoment();
  while (true) {
    if (stop && stop()) {
      throw Cancelled();
    }
    std::vector<Catalogue::Unread> batch = catalogue.withoutMoments(kBatch);
    if (batch.empty()) {
      return;
    }
    std::vector<media::CaptureMoment> moments(batch.size());
    runSideBySide(workers, kReadersAtOnce, batch.size(), [&](std::size_t i) {
      moments[i] = momentOf(library, batch[i], now);
      return true;
    });
    sqlite::Transaction transaction(catalogue.connection(), kRelaxed);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      catalogue.setMoment(batch[i].id, moments[i]);
    }
    transaction.commit();
    done += static_cast<std::int64_t>(batch.size());
    if (progress) {
      progress(std::min(done, total), std::max(done, total));
    }
  }
}

}  // namespace pairwell::photos
