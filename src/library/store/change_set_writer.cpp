#include "library/store/change_set_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "base/error.h"
#include "base/folder_listing.h"
#include "base/stem_names.h"
#include "base/thread_pool.h"
#include "library/store/change_set_locks.h"
#include "library/store/content_digest.h"
#include "library/store/copy_session.h"
#include "library/store/folder_access.h"
#include "library/store/folder_watch.h"
#include "library/store/library_reconciliation.h"
#include "library/store/source_opening.h"
#include "library/store/staging_folder.h"
#include "media/capture_moment_reading.h"
#include "media/local_clock.h"

namespace pairwell::photos {
namespace {

using ContentKey = std::tuple<std::int64_t, std::int64_t, std::string>;
using Clock = std::chrono::steady_clock;

constexpr auto kRelaxed = sqlite::Connection::Durability::relaxed;
// Staged pairs are shown to other writers in batches at least this far apart, so a set of many
// tiny pairs does not take turns at the catalogue's lock for each one.
constexpr auto kStagedRowsEvery = std::chrono::milliseconds(20);
// A pair at least this big takes longer than that to stage: the pairs staged before it are shown
// first, so other writers do not take them up meanwhile.
constexpr off_t kBigPairBytes = 16 << 20;

std::string extensionOf(const std::string& path) {
  return std::string(extensionOfName(lastPathComponentOf(path)));
}

std::string withExtension(const std::string& stem, const std::string& extension) {
  return extension.empty() ? stem : stem + "." + extension;
}

// The path of `name` in the library's folder `folder`, as text.
std::string libraryPath(const FileLocation& library, const std::string& folder,
                        const std::string& name) {
  return library.native() + "/" + folder + "/" + name;
}

// Opens the file `name` of the day folder `folder` of the open library folder, following no
// link on the way.
UniqueFd openInLibrary(int library, const std::string& folder, const std::string& name) {
  UniqueFd day(::openat(library, folder.c_str(), kFolderFlags));
  if (!day.valid()) {
    return UniqueFd();
  }
  return UniqueFd(
      ::openat(day.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

UniqueFd openIn(int folder, const std::string& name) {
  return UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

// The stems of one day folder as the catalogue knows them, within the transaction that reserves
// names: every Live Photo's (those being placed included) and every other entry's. The caller
// adds the row of each stem handed out before asking for the next.
class CatalogueStems : public TakenStems {
 public:
  CatalogueStems(Catalogue& catalogue, std::string folder)
      : catalogue_(catalogue), folder_(std::move(folder)) {}

  bool hasKey(const std::string& key) override { return catalogue_.isStemTaken(folder_, key); }
  std::uint64_t firstUntakenSuffix(const std::string& baseKey, std::uint64_t from) override {
    return catalogue_.firstUntakenSuffix(folder_, baseKey, from);
  }
  void addKey(const std::string&) override {}

 private:
  Catalogue& catalogue_;
  std::string folder_;
};

// The names taken in one day folder and the picker of new ones there.
struct FolderStems {
  FolderStems(Catalogue& catalogue, const std::string& folder) : taken(catalogue, folder) {}

  CatalogueStems taken;
  StemPicker picker{taken};
};

// The current path of the open day folder `day`, called `name` when its placements began: a
// folder renamed or moved meanwhile is found where it is now, so no path given out names
// nothing.
std::string currentDayPath(const OpenLibrary& library, const std::string& name, int day) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(day, &opened) != 0) {
    return library.path.native() + "/" + name;
  }
  if (::fstatat(library.folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
    return library.path.native() + "/" + name;
  }
  // Renamed inside the library: another of its folders is this one.
  for (const std::string& other : namesInFolder(library.folder.get())) {
    if (::fstatat(library.folder.get(), other.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
      return library.path.native() + "/" + other;
    }
  }
  // Moved out of the library: wherever the system says it is.
  std::string link = "/proc/self/fd/" + std::to_string(day);
  std::string target(4096, '\0');
  ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  if (length > 0 && static_cast<std::size_t>(length) < target.size()) {
    target.resize(static_cast<std::size_t>(length));
    if (!target.ends_with(" (deleted)")) {
      return target;
    }
  }
  return library.path.native() + "/" + name;
}

class Writer {
 public:
  Writer(OpenLibrary& library, const std::vector<RequestedLivePhoto>& requests,
         const ChangeSetTarget& target, std::uint64_t totalBytes)
      : library_(library),
        catalogue_(*library.catalogue),
        requests_(requests),
        target_(target),
        shouldStop_([&target] {
          return stopRequested(target.options.cancellation.get()) || (target.stop && target.stop());
        }),
        session_(target.options.progress, totalBytes, shouldStop_, target.workers, library.path),
        others_(library.staging.get()),
        outcomes_(requests.size()) {}

  std::vector<Placement> run() {
    stageEverything();
    session_.finishWriteback();
    flushStagedFiles();
    showStaged(Force::yes);
    while (!reserveNames()) {
      if (others_.any()) {
        waitForOthers();
      } else {
        catchUpWhenStale();
      }
    }
    place();
    return placements();
  }

 private:
  enum class Force { no, yes };
  enum class Decision { settled, deferred, stage };

  struct Outcome {
    enum class Kind { pending, added, kept, sameAsEarlier } kind = Kind::pending;
    std::size_t index = 0;  // into staged_, or of the earlier request
    Placement kept;         // the library's files, for `kept`
  };

  // A Live Photo this set adds: its row, and the request it answers.
  struct Staged {
    CataloguedLivePhoto livePhoto;
    std::size_t request = 0;
  };

  // A request whose content another live set holds: looked at again once that set is done.
  struct Deferred {
    std::size_t request;
    struct stat photo;
    struct stat video;
  };

  // 1 and 2: finds what is there already and stages the rest; what other sets hold is waited
  // for once everything else is staged. The next request is opened while one is taken on, and
  // its capture moment read on a worker meanwhile: reading headers keeps a processor busy, where
  // staging mostly waits for the disk.
  void stageEverything() {
    std::vector<Deferred> deferred;
    std::optional<OpenedRequest> next;
    std::exception_ptr nextFailure;
    auto openNext = [&](std::size_t i) {
      next.reset();
      if (i < requests_.size()) {
        // A failure belongs to its own request: the ones before it are taken on first.
        try {
          next = openRequest(i);
        } catch (...) {
          nextFailure = std::current_exception();
        }
      }
    };
    openNext(0);
    for (std::size_t i = 0; i < requests_.size(); ++i) {
      if (nextFailure) {
        std::rethrow_exception(nextFailure);
      }
      OpenedRequest current = std::move(*next);
      openNext(i + 1);
      if (takeOn(i, current) == Decision::deferred) {
        deferred.push_back({i, current.photo.status, current.video.status});
      }
    }
    while (!deferred.empty()) {
      showStaged(Force::yes);
      waitForOthers();
      std::vector<Deferred> again;
      for (const Deferred& waiting : deferred) {
        const RequestedLivePhoto& request = requests_[waiting.request];
        // The same files as at first: one swapped meanwhile fails the set.
        OpenedRequest opened{
            opener_.reopen(request.photo.path, request.photo.listedIn(), waiting.photo),
            opener_.reopen(request.video.path, request.video.listedIn(), waiting.video),
            {},
            {}};
        if (takeOn(waiting.request, opened) == Decision::deferred) {
          again.push_back(waiting);
        }
      }
      deferred = std::move(again);
    }
    // Only staging needs these; a big set's memory is better spent on what follows.
    sizesInSet_ = {};
    contentInSet_ = {};
  }

  // A request's halves, open, and the capture moment read from them on a worker when there is
  // one to read it.
  struct OpenedRequest {
    OpenSource photo;
    OpenSource video;
    std::shared_ptr<ThreadPool::Job> reading;
    std::shared_ptr<media::CaptureMoment> moment;
  };

  OpenedRequest openRequest(std::size_t i) {
    const RequestedLivePhoto& request = requests_[i];
    OpenedRequest opened{opener_.open(request.photo.path, request.photo.listedIn()),
                         opener_.open(request.video.path, request.video.listedIn()),
                         {},
                         {}};
    if (target_.workers == nullptr || target_.moments == MomentReading::skip) {
      return opened;
    }
    // Descriptors of the reading's own, so it never outlives the files it reads, whatever
    // becomes of the set meanwhile; it reads with pread alone, so the offsets stay.
    auto photo = std::make_shared<UniqueFd>(::fcntl(opened.photo.fd.get(), F_DUPFD_CLOEXEC, 0));
    auto video = std::make_shared<UniqueFd>(::fcntl(opened.video.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!photo->valid() || !video->valid()) {
      return opened;
    }
    opened.moment = std::make_shared<media::CaptureMoment>();
    opened.reading = target_.workers->submit(
        [photo, video, status = opened.photo.status, now = now_, moment = opened.moment] {
          *moment = media::captureMomentOf(photo->get(), video->get(), status, now);
        });
    return opened;
  }

  // Decides what request `i` becomes and stages it when that is what it needs.
  Decision takeOn(std::size_t i, OpenedRequest& opened) {
    Decision decision = decide(i, opened.photo, opened.video);
    if (decision == Decision::stage) {
      stage(i, opened);
    }
    return decision;
  }

  // Whether request `i` is settled already (kept), must wait for another set, or is to be staged.
  Decision decide(std::size_t i, OpenSource& photo, OpenSource& video) {
    std::pair<std::int64_t, std::int64_t> sizes{photo.status.st_size, video.status.st_size};
    // Reading a pair twice is worth it only when a pair of the same sizes is known already.
    bool mayBeThere = sizesInSet_.contains(sizes) || catalogue_.hasSizes(sizes.first, sizes.second);
    sizesInSet_.insert(sizes);
    if (!mayBeThere) {
      return Decision::stage;
    }
    ContentDigest digest;
    std::int64_t photoSize = static_cast<std::int64_t>(session_.digestOf(photo, digest));
    std::int64_t videoSize = static_cast<std::int64_t>(session_.digestOf(video, digest));
    ContentKey key{photoSize, videoSize, digest.value()};
    std::vector<ContentHolder> holders;
    stale_ = false;
    for (bool again = false;; again = true) {
      holders = catalogue_.holdersOf(photoSize, videoSize, digest.value());
      if (auto same = inLibrary(holders, photo.fd.get(), video.fd.get())) {
        outcomes_[i] = {Outcome::Kind::kept, 0, *same};
        session_.skip(static_cast<std::uint64_t>(photoSize + videoSize));
        return Decision::settled;
      }
      // Files moved by hand since the library was opened: the catalogue catches up once, and the
      // Live Photo is looked for where it is now.
      if (again || !catchUpWhenStale()) {
        break;
      }
    }
    if (auto earlier = contentInSet_.find(key); earlier != contentInSet_.end()) {
      const CataloguedLivePhoto& staged = staged_[outcomes_[earlier->second].index].livePhoto;
      UniqueFd stagedPhoto = openIn(staging_->fd(), staged.stagedPhoto);
      UniqueFd stagedVideo = openIn(staging_->fd(), staged.stagedVideo);
      if (stagedPhoto.valid() && stagedVideo.valid() &&
          session_.sameBytes(photo.fd.get(), stagedPhoto.get()) &&
          session_.sameBytes(video.fd.get(), stagedVideo.get())) {
        outcomes_[i] = {Outcome::Kind::sameAsEarlier, earlier->second, {}};
        session_.skip(static_cast<std::uint64_t>(photoSize + videoSize));
        return Decision::settled;
      }
    }
    return noteOthers(holders) ? Decision::deferred : Decision::stage;
  }

  // Notes, among `holders`, the other live sets this one must let go first (see OtherWriters);
  // whether there were any.
  bool noteOthers(const std::vector<ContentHolder>& holders) {
    if (catalogue_.readOnly()) {
      // Nothing can be staged nor settled without writing the catalogue; staging says so.
      return false;
    }
    return others_.note(holders, staging_ ? std::optional(staging_->id()) : std::nullopt);
  }

  // When a look-up found the catalogue behind the files, brings it up to date with every folder
  // that changed; whether it did.
  bool catchUpWhenStale() {
    if (!std::exchange(stale_, false) || catalogue_.readOnly()) {
      return false;
    }
    reconcileLibrary(catalogue_, library_.folder.get(), shouldStop_);
    return true;
  }

  // Waits until every other set noted is done, then settles those whose writers died.
  void waitForOthers() {
    others_.waitForAll(shouldStop_, [this] {
      if (target_.options.progress) {
        target_.options.progress(Progress{ProgressStep::waiting, 0, 0});
      }
    });
    settleDeadChangeSets(library_);
  }

  // Where a complete Live Photo of the library among `holders` holds the bytes of the open files
  // `photo` and `video`. Notes when the catalogue named files that are not there.
  std::optional<Placement> inLibrary(const std::vector<ContentHolder>& holders, int photo,
                                     int video) {
    for (const ContentHolder& holder : holders) {
      if (holder.kind != ContentHolder::Kind::complete) {
        continue;
      }
      const CataloguedLivePhoto& candidate = holder.livePhoto;
      UniqueFd otherPhoto =
          openInLibrary(library_.folder.get(), candidate.folder, candidate.photoName);
      UniqueFd otherVideo =
          openInLibrary(library_.folder.get(), candidate.folder, candidate.videoName);
      if (!otherPhoto.valid() || !otherVideo.valid()) {
        stale_ = true;
        continue;
      }
      if (session_.sameBytes(photo, otherPhoto.get()) &&
          session_.sameBytes(video, otherVideo.get())) {
        return Placement{Placement::Outcome::kept,
                         libraryPath(library_.path, candidate.folder, candidate.photoName),
                         libraryPath(library_.path, candidate.folder, candidate.videoName)};
      }
    }
    return std::nullopt;
  }

  void stage(std::size_t i, OpenedRequest& opened) {
    OpenSource& photo = opened.photo;
    OpenSource& video = opened.video;
    media::CaptureMoment taken = momentOf(opened);
    std::string day = target_.dayFolder.value_or(isoDayText(taken.day()));
    checkDayFolder(day);
    if (!staging_) {
      staging_.emplace(library_);
    }
    if (photo.status.st_size + video.status.st_size >= kBigPairBytes) {
      showStaged(Force::yes);
    }
    ContentDigest digest;
    auto [photoName, photoFile] = stageFile(photo, requests_[i].photo, digest);
    auto [videoName, videoFile] = stageFile(video, requests_[i].video, digest);
    CataloguedLivePhoto livePhoto;
    livePhoto.folder = std::move(day);
    livePhoto.taken = taken;
    livePhoto.photoSize = static_cast<std::int64_t>(photoFile.size);
    livePhoto.videoSize = static_cast<std::int64_t>(videoFile.size);
    livePhoto.contentIdentifier = requests_[i].contentIdentifier;
    livePhoto.digest = digest.value();
    livePhoto.addedAt = now_.seconds;
    livePhoto.changeSet = staging_->id();
    livePhoto.stagedPhoto = photoName;
    livePhoto.stagedVideo = videoName;
    livePhoto.photoInode = static_cast<std::int64_t>(photoFile.inode);
    livePhoto.videoInode = static_cast<std::int64_t>(videoFile.inode);
    contentInSet_.try_emplace(
        ContentKey{livePhoto.photoSize, livePhoto.videoSize, livePhoto.digest}, i);
    outcomes_[i] = {Outcome::Kind::added, staged_.size(), {}};
    staged_.push_back({std::move(livePhoto), i});
    showStaged(Force::no);
  }

  // When the Live Photo of the open halves was taken, read from their headers; the moment of the
  // import when the set is told not to read them.
  media::CaptureMoment momentOf(const OpenedRequest& opened) const {
    if (target_.moments == MomentReading::skip) {
      return media::CaptureMoment{now_, std::nullopt, media::localClockReading(now_.seconds),
                                  media::CaptureSource::import};
    }
    if (opened.reading) {
      opened.reading->wait();
      return *opened.moment;
    }
    return media::captureMomentOf(opened.photo.fd.get(), opened.video.fd.get(), opened.photo.status,
                                  now_);
  }

  // Refuses the day folder `day` when it is a link, or when it is there and cannot be written
  // into; once for each day of the set.
  void checkDayFolder(const std::string& day) {
    if (!checkedDays_.insert(day).second) {
      return;
    }
    struct stat status {};
    if (::fstatat(library_.folder.get(), day.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return;
    }
    if (S_ISLNK(status.st_mode)) {
      throwLinkedDayFolder(library_.path / day);
    }
    // One rule for every folder, the administrator included: nothing is written into a folder
    // without write permission.
    FileLocation folder = library_.path / day;
    if (!isWritableFolder(folder)) {
      throw AccessRefused(folder.native(), refusalOf(folder));
    }
  }

  std::pair<std::string, StagedFile> stageFile(OpenSource& source, const SourceFile& file,
                                               ContentDigest& digest) {
    std::string name = std::to_string(stagedFiles_++);
    std::optional<StagedFile> staged;
    if (file.origin.unpacked == Unpacked::yes) {
      staged = session_.linkInto(source, staging_->fd(), name, digest);
    }
    if (!staged) {
      staged = session_.copyInto(source, staging_->fd(), name, digest);
    }
    return {name, *staged};
  }

  // Records the pairs staged since last time, for other writers to see, unless that was very
  // recent. Only a hint: lost in a crash, it is not missed.
  void showStaged(Force force) {
    if (shownStaged_ == staged_.size() ||
        (force == Force::no && Clock::now() - lastShown_ < kStagedRowsEvery)) {
      return;
    }
    sqlite::Transaction transaction(catalogue_.connection(), kRelaxed);
    for (; shownStaged_ < staged_.size(); ++shownStaged_) {
      catalogue_.addStaged(staging_->id(), staged_[shownStaged_].livePhoto);
    }
    transaction.commit();
    lastShown_ = Clock::now();
  }

  void flushStagedFiles() {
    if (!staging_) {
      return;
    }
    std::vector<std::string> names;
    names.reserve(staged_.size() * 2);
    for (const Staged& staged : staged_) {
      names.push_back(staged.livePhoto.stagedPhoto);
      names.push_back(staged.livePhoto.stagedVideo);
    }
    staging_->flush(names, target_.workers);
  }

  // 3: within one write transaction, lets go of what another set completed meanwhile (kept),
  // and either notes the sets to wait for (false) or reserves every name and records every
  // placement (true).
  bool reserveNames() {
    if (staged_.empty()) {
      return true;
    }
    // The day folders may have changed since the library was opened; the names come from what
    // the catalogue knows of them.
    for (const std::string& day : stagedDays()) {
      reconcileFolder(catalogue_, library_.folder.get(), day, shouldStop_);
    }
    stale_ = false;
    sqlite::Transaction transaction(catalogue_.connection());
    session_.throwIfCancelled();
    letGoOfWhatOthersCompleted();
    if (others_.any()) {
      return false;
    }
    if (stale_ && !caughtUp_) {
      // A Live Photo of the catalogue was moved by hand meanwhile: it is looked for where it is
      // now before anything is named (once; the files may keep moving).
      caughtUp_ = true;
      return false;
    }
    if (!staged_.empty()) {
      nameAndRecord();
    }
    transaction.commit();
    return true;
  }

  // Drops from the set what another set completed since it was staged (those requests are kept
  // where the other set put them), and notes the live sets that still hold some of it.
  void letGoOfWhatOthersCompleted() {
    std::vector<Staged> still;
    for (Staged& staged : staged_) {
      const CataloguedLivePhoto& livePhoto = staged.livePhoto;
      std::vector<ContentHolder> holders =
          catalogue_.holdersOf(livePhoto.photoSize, livePhoto.videoSize, livePhoto.digest);
      std::optional<Placement> same;
      if (std::any_of(holders.begin(), holders.end(), [](const ContentHolder& holder) {
            return holder.kind == ContentHolder::Kind::complete;
          })) {
        UniqueFd stagedPhoto = openIn(staging_->fd(), livePhoto.stagedPhoto);
        UniqueFd stagedVideo = openIn(staging_->fd(), livePhoto.stagedVideo);
        same = inLibrary(holders, stagedPhoto.get(), stagedVideo.get());
      }
      if (same) {
        outcomes_[staged.request] = {Outcome::Kind::kept, 0, *same};
        continue;
      }
      noteOthers(holders);
      outcomes_[staged.request].index = still.size();
      still.push_back(std::move(staged));
    }
    staged_ = std::move(still);
  }

  // The day folders the staged Live Photos go to.
  std::set<std::string> stagedDays() const {
    std::set<std::string> days;
    for (const Staged& staged : staged_) {
      days.insert(staged.livePhoto.folder);
    }
    return days;
  }

  // Reserves a stem for every staged Live Photo in its day folder and records its placement, in
  // the transaction the caller holds.
  void nameAndRecord() {
    std::map<std::string, FolderStems> stemsByDay;
    for (Staged& staged : staged_) {
      CataloguedLivePhoto& livePhoto = staged.livePhoto;
      FolderStems& folder =
          stemsByDay.try_emplace(livePhoto.folder, catalogue_, livePhoto.folder).first->second;
      const RequestedLivePhoto& request = requests_[staged.request];
      std::string photoExtension = extensionOf(request.photo.path);
      std::string videoExtension = extensionOf(request.video.path);
      livePhoto.stem = folder.picker.takeFreeStem(
          baseNameOf(request.photo.path), std::max(photoExtension.size(), videoExtension.size()));
      livePhoto.photoName = withExtension(livePhoto.stem, photoExtension);
      livePhoto.videoName = withExtension(livePhoto.stem, videoExtension);
      catalogue_.add(livePhoto);
    }
    catalogue_.setState(staging_->id(), ChangeSetState::placing);
    daysRemembered_.clear();
    for (const std::string& day : stagedDays()) {
      daysRemembered_[day] = catalogue_.folderState(day);
    }
    libraryRemembered_ = catalogue_.folderState(std::string(kLibraryFolderState));
  }

  std::vector<CataloguedLivePhoto> stagedRows() const {
    std::vector<CataloguedLivePhoto> rows;
    rows.reserve(staged_.size());
    for (const Staged& staged : staged_) {
      rows.push_back(staged.livePhoto);
    }
    return rows;
  }

  // 4: from here on the set finishes, whatever is asked; a crash leaves it to the next opening.
  void place() {
    if (staged_.empty()) {
      return;
    }
    std::vector<CataloguedLivePhoto> rows = stagedRows();
    DayFolders days(library_.folder.get(), library_.path, target_.workers);
    // Whoever else changes the library folder or a day folder while this set places its files
    // is seen, so the catalogue remembers only what it knows.
    FolderWatch watch;
    int libraryKey = watch.add(library_.folder.get());
    std::optional<FolderState> libraryBefore =
        currentFolderState(library_.folder.get(), kLibraryFolderState);
    std::map<std::string, int> dayKeys;
    std::map<std::string, std::optional<FolderState>> daysBefore;
    try {
      for (const std::string& day : stagedDays()) {
        int folder = days.get(day, DayFolders::Make::yes);
        dayKeys[day] = watch.add(folder);
        struct stat status {};
        if (::fstat(folder, &status) == 0) {
          daysBefore[day] = FolderState::of(status);
        }
      }
      placeAll(library_.folder.get(), staging_->fd(), rows, target_.beforePlacement, &days);
    } catch (const Error& error) {
      if (error.systemError() == EEXIST) {
        // A file the catalogue did not know took a name: the folders are looked at again next
        // time.
        forgetDayFolderStates();
      }
      rollBackPlacements(rows);
      throw;
    } catch (...) {
      rollBackPlacements(rows);
      throw;
    }
    std::set<int> changedByOthers = watch.changedBeyond(arrivals(rows, dayKeys, days, libraryKey));
    try {
      sqlite::Transaction transaction(catalogue_.connection(), kRelaxed);
      catalogue_.completeChangeSet(staging_->id());
      for (const auto& [day, key] : dayKeys) {
        struct stat status {};
        if (key >= 0 && !changedByOthers.contains(key) &&
            ::fstat(days.get(day, DayFolders::Make::no), &status) == 0) {
          rememberDay(day, days.made(day) ? std::nullopt : daysBefore[day],
                      FolderState::of(status));
        }
      }
      bool madeDays = std::any_of(dayKeys.begin(), dayKeys.end(),
                                  [&days](const auto& day) { return days.made(day.first); });
      if (madeDays && libraryKey >= 0 && !changedByOthers.contains(libraryKey)) {
        rememberLibrary(libraryBefore);
      }
      transaction.commit();
      staging_->settle();
    } catch (...) {
      // Every file is in place and on disk; the next opening of the library records it.
      staging_->keepForRecovery();
    }
    for (const auto& [day, key] : dayKeys) {
      dayPaths_[day] = currentDayPath(library_, day, days.get(day, DayFolders::Make::no));
    }
  }

  // What this set brought into each watched folder: its files into their day folders, the day
  // folders it made into the library folder.
  static std::map<int, std::unordered_set<std::string>> arrivals(
      const std::vector<CataloguedLivePhoto>& rows, const std::map<std::string, int>& dayKeys,
      const DayFolders& days, int libraryKey) {
    std::map<int, std::unordered_set<std::string>> arrived;
    for (const CataloguedLivePhoto& livePhoto : rows) {
      std::unordered_set<std::string>& names = arrived[dayKeys.at(livePhoto.folder)];
      names.insert(livePhoto.photoName);
      names.insert(livePhoto.videoName);
    }
    for (const auto& [day, key] : dayKeys) {
      if (days.made(day)) {
        arrived[libraryKey].insert(day);
      }
    }
    return arrived;
  }

  // The set goes as a whole. Marked first, so a crash halfway through taking it back still ends
  // in a rollback.
  void rollBackPlacements(const std::vector<CataloguedLivePhoto>& rows) {
    try {
      sqlite::Transaction transaction(catalogue_.connection());
      catalogue_.setState(staging_->id(), ChangeSetState::rollingBack);
      transaction.commit();
    } catch (...) {
      staging_->keepForRecovery();
      return;
    }
    removePlaced(library_.folder.get(), rows);
  }

  // This set's placements changed the day folder `day`, which nobody else changed meanwhile,
  // from `before` (nothing: the set made it) to `after`: when the catalogue knew it as it was
  // before, it knows it as it is now, so the next opening need not list it again.
  void rememberDay(const std::string& day, const std::optional<FolderState>& before,
                   const FolderState& after) {
    const std::optional<FolderState>& remembered = daysRemembered_[day];
    if (remembered == before && catalogue_.folderState(day) == remembered) {
      catalogue_.setFolderState(day, after);
    }
  }

  // The same for the library folder, in which this set made day folders and nobody else changed
  // anything.
  void rememberLibrary(const std::optional<FolderState>& before) {
    std::string library(kLibraryFolderState);
    std::optional<FolderState> after = currentFolderState(library_.folder.get(), library);
    if (after && before && libraryRemembered_ == before &&
        catalogue_.folderState(library) == libraryRemembered_) {
      catalogue_.setFolderState(library, *after);
    }
  }

  void forgetDayFolderStates() {
    try {
      sqlite::Transaction transaction(catalogue_.connection(), kRelaxed);
      for (const std::string& day : stagedDays()) {
        catalogue_.setFolderState(day, {});
      }
      transaction.commit();
    } catch (...) {
      // The names stay taken all the same; the set fails either way.
    }
  }

  // Where each request's Live Photo is now, in request order.
  std::vector<Placement> placements() const {
    std::vector<Placement> placements;
    placements.reserve(requests_.size());
    for (std::size_t i = 0; i < requests_.size(); ++i) {
      const Outcome* outcome = &outcomes_[i];
      if (outcome->kind == Outcome::Kind::sameAsEarlier) {
        outcome = &outcomes_[outcome->index];
      }
      if (outcome->kind == Outcome::Kind::kept) {
        placements.push_back(outcome->kept);
        continue;
      }
      const CataloguedLivePhoto& livePhoto = staged_[outcome->index].livePhoto;
      const std::string& dayPath = dayPaths_.at(livePhoto.folder);
      placements.push_back(
          Placement{outcome == &outcomes_[i] ? Placement::Outcome::added : Placement::Outcome::kept,
                    dayPath + "/" + livePhoto.photoName, dayPath + "/" + livePhoto.videoName});
    }
    return placements;
  }

  OpenLibrary& library_;
  Catalogue& catalogue_;
  const std::vector<RequestedLivePhoto>& requests_;
  const ChangeSetTarget& target_;
  StopCheck shouldStop_;
  CopySession session_;
  SourceOpener opener_;
  OtherWriters others_;
  std::optional<StagingFolder> staging_;
  std::vector<Outcome> outcomes_;
  std::vector<Staged> staged_;
  std::size_t stagedFiles_ = 0;
  std::size_t shownStaged_ = 0;
  Clock::time_point lastShown_{};
  std::set<std::pair<std::int64_t, std::int64_t>> sizesInSet_;
  std::map<ContentKey, std::size_t> contentInSet_;  // to the first request with that content
  // Whether a Live Photo of the catalogue was not where it said, and whether the catalogue
  // caught up with the files before naming.
  bool stale_ = false;
  bool caughtUp_ = false;
  std::set<std::string> checkedDays_;
  // What the catalogue knew of the day folders and the library folder when names were taken.
  std::map<std::string, std::optional<FolderState>> daysRemembered_;
  std::optional<FolderState> libraryRemembered_;
  // Where each day folder is now, once the set is placed.
  std::map<std::string, std::string> dayPaths_;
  media::Moment now_ = media::currentMoment();
};

}  // namespace

const std::string& SourceFile::listedIn() const {
  static const std::string kNone;
  return origin.listedIn ? origin.listedIn->native() : kNone;
}

std::vector<Placement> writeChangeSet(OpenLibrary& library,
                                      const std::vector<RequestedLivePhoto>& requests,
                                      const ChangeSetTarget& target) {
  std::uint64_t totalBytes = 0;
  for (const RequestedLivePhoto& request : requests) {
    for (const SourceFile* file : {&request.photo, &request.video}) {
      struct stat status {};
      if (::stat(file->path.c_str(), &status) == 0) {
        totalBytes += static_cast<std::uint64_t>(status.st_size);
      }
    }
  }
  return Writer(library, requests, target, totalBytes).run();
}

}  // namespace pairwell::photos
