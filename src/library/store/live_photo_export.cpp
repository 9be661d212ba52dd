#include "library/store/live_photo_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/deep_path.h"
#include "base/error.h"
#include "base/folder_listing.h"
#include "base/stem_names.h"
#include "export/motion_photo.h"
#include "export/still_export.h"
#include "library/store/folder_access.h"
#include "library/store/library_listing.h"
#include "library/store/no_replace_rename.h"

namespace pairwell::photos {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReportInterval = std::chrono::milliseconds(50);
// How many Live Photos, and bytes of their halves, are written before they are flushed and named
// together: with the batch being flushed meanwhile, a few hundred open files at most.
constexpr std::size_t kBatchLivePhotos = 64;
constexpr std::uint64_t kBatchBytes = std::uint64_t{128} << 20;
// How many files of a batch are flushed at once.
constexpr std::size_t kFlushesAtOnce = 4;
// What a Motion Photo's name has after its stem, and the part of it that belongs to the stem as
// stemOf reads it ("IMG_0001.MP.jpg" has the stem "IMG_0001.MP").
constexpr std::string_view kMotionPhotoEnding = ".MP.jpg";
constexpr std::string_view kMotionPhotoInnerStem = ".MP";

bool isJpegExtension(std::string_view extension) {
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "jpg" || lower == "jpeg";
}

std::string dotted(std::string_view extension) {
  return extension.empty() ? std::string() : "." + std::string(extension);
}

// How the files of one Live Photo are named in the destination: a stem that `base` gives (itself,
// or numbered), followed by each file's ending.
struct Naming {
  std::string base;
  std::vector<std::string> endings;
  // The longest ending without its first dot, which fittedStem leaves room for.
  std::size_t extensionBytes = 0;
};

Naming namingOf(const LibraryItem& item, ExportFormat format) {
  Naming naming{std::string(stemOf(item.photoName)), {}, 0};
  switch (format) {
    case ExportFormat::originals:
      naming.endings = {dotted(extensionOfName(item.photoName)),
                        dotted(extensionOfName(item.videoName))};
      break;
    case ExportFormat::motionPhoto:
      naming.endings = {std::string(kMotionPhotoEnding)};
      break;
    case ExportFormat::still: {
      std::string_view extension = extensionOfName(item.photoName);
      naming.endings = {isJpegExtension(extension) ? dotted(extension) : ".JPG"};
      break;
    }
  }
  for (const std::string& ending : naming.endings) {
    naming.extensionBytes = std::max(naming.extensionBytes, ending.empty() ? 0 : ending.size() - 1);
  }
  return naming;
}

// The stems of the destination folder, by key, with those this export handed out. Every file of
// the export has `inner` after the stem the picker chooses, which belongs to the stem as the
// folder's other names are read: a Motion Photo "IMG_0001.MP.jpg" takes "IMG_0001.MP", so it
// stands beside "IMG_0001.HEIC" and "IMG_0001.MOV" without a number.
class DestinationStems : public TakenStems {
 public:
  DestinationStems(std::unordered_set<std::string> keys, std::string inner)
      : keys_(std::move(keys)), inner_(stemKey(inner)) {}

  bool hasKey(const std::string& key) override { return keys_.contains(key + inner_); }
  std::uint64_t firstUntakenSuffix(const std::string& baseKey, std::uint64_t from) override {
    while (hasKey(baseKey + " (" + std::to_string(from) + ")")) {
      ++from;
    }
    return from;
  }
  void addKey(const std::string& key) override { keys_.insert(key + inner_); }

 private:
  std::unordered_set<std::string> keys_;
  std::string inner_;
};

std::unordered_set<std::string> stemKeysIn(int folder) {
  std::unordered_set<std::string> keys;
  for (const std::string& name : namesInFolder(folder)) {
    keys.insert(stemKey(stemOf(name)));
  }
  return keys;
}

// A half of a Live Photo opened in the library.
struct OpenedHalf {
  UniqueFd fd;
  FileLocation path;
  struct stat status {};
};

// Opens the file `name` of the open day folder `day` (whose files lie at `dayPath`) for reading,
// without following a link.
OpenedHalf openHalf(int day, const FileLocation& dayPath, const std::string& name) {
  OpenedHalf half;
  half.path = dayPath / name;
  half.fd = UniqueFd(::openat(day, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!half.fd.valid() || ::fstat(half.fd.get(), &half.status) != 0) {
    throwSystemError(errno, "无法读取" + inQuotes(half.path.native()));
  }
  if (!S_ISREG(half.status.st_mode)) {
    throwSystemError(S_ISDIR(half.status.st_mode) ? EISDIR : EINVAL,
                     "无法读取" + inQuotes(half.path.native()));
  }
  // Plain reads from here on, from the start to the end.
  int flags = ::fcntl(half.fd.get(), F_GETFL);
  if (flags >= 0) {
    ::fcntl(half.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  }
  (void)::posix_fadvise(half.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return half;
}

// Whether the open folder `folder` is `library` or lies anywhere below it, links resolved.
bool liesInside(int folder, const struct stat& library) {
  UniqueFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  while (current.valid()) {
    struct stat status {};
    if (::fstat(current.get(), &status) != 0) {
      return false;
    }
    if (status.st_dev == library.st_dev && status.st_ino == library.st_ino) {
      return true;
    }
    UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat parentStatus {};
    if (!parent.valid() || ::fstat(parent.get(), &parentStatus) != 0 ||
        (parentStatus.st_dev == status.st_dev && parentStatus.st_ino == status.st_ino)) {
      return false;  // the root
    }
    current = std::move(parent);
  }
  return false;
}

// Throttled progress from every working thread, passed on one call at a time.
class ProgressTally {
 public:
  ProgressTally(const ExportProgressHandler& handler, ExportProgress start)
      : handler_(handler), now_(start) {}

  void start() {
    std::lock_guard lock(mutex_);
    report(Clock::now());
  }
  void addBytes(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    now_.bytesDone += bytes;
    auto time = Clock::now();
    if (time - last_ >= kReportInterval) {
      report(time);
    }
  }
  void finishOne() {
    std::lock_guard lock(mutex_);
    ++now_.livePhotosDone;
    report(Clock::now());
  }

 private:
  void report(Clock::time_point time) {
    last_ = time;
    if (handler_) {
      handler_(now_);
    }
  }

  const ExportProgressHandler& handler_;
  std::mutex mutex_;
  ExportProgress now_;
  Clock::time_point last_{};
};

// One export from its request to its files.
class Export {
 public:
  Export(const ExportRequest& request, const ExportProgressHandler& progress, const StopCheck& stop)
      : request_(request), stop_(stop), progressHandler_(progress) {}

  std::vector<ExportedLivePhoto> run(ThreadPool* workers) {
    openFolders();
    planNames();
    progress_.emplace(progressHandler_, initialProgress());
    workers_ = workers;
    results_.resize(request_.livePhotos.size());
    progress_->start();
    // In batches: the Live Photos of a batch are written, then their files flushed together while
    // the next batch is written, then named in order. The disk commits the files of a batch at
    // once (flushing one file commits what the others wrote, which is then durable already),
    // where flushing each before the next is written would wait for the disk once per file.
    std::optional<Batch> flushing;
    for (std::size_t first = 0; first < plans_.size() && !failure_;) {
      Batch batch = writeBatch(first);
      first = batch.last;
      if (flushing) {
        finish(*flushing);
        flushing.reset();
      }
      if (!failure_) {
        startFlushing(batch);
        flushing = std::move(batch);
      }
    }
    if (flushing) {
      finish(*flushing);
    }
    if (!failure_) {
      try {
        flushDestination();
        return std::move(results_);
      } catch (...) {
        fail(std::current_exception());
      }
    }
    takeBack();
    std::rethrow_exception(failure_);
  }

 private:
  // What the export does with one Live Photo: how its files are named, and under which stem.
  struct Plan {
    Naming naming;
    std::string stem;
    // The size of the halves it is made of.
    std::uint64_t bytes = 0;
  };
  // The files one Live Photo was written to, not named yet.
  using Written = std::vector<std::unique_ptr<PendingFile>>;
  // Live Photos [first, last), written, and the jobs that flush their files.
  struct Batch {
    std::size_t first = 0;
    std::size_t last = 0;
    std::vector<Written> written;
    std::vector<std::shared_ptr<ThreadPool::Job>> flushes;
  };
  // A file this export named, by the name it has now.
  struct Placed {
    std::string name;
    ino_t inode;
  };

  // Where the export starts: nothing done of the halves' sizes, which each plan notes too.
  ExportProgress initialProgress() {
    ExportProgress start{0, request_.livePhotos.size(), 0, 0};
    for (std::size_t index = 0; index < plans_.size(); ++index) {
      const LibraryItem& item = request_.livePhotos[index];
      // Sizes for the bar and the batches alone: the files are opened, and checked, when they are
      // exported.
      for (const std::string* name : {&item.photoName, &item.videoName}) {
        if (name == &item.videoName && request_.format == ExportFormat::still) {
          continue;
        }
        struct stat status {};
        std::string path = item.folder + "/" + *name;
        if (::fstatat(library_.get(), path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
          plans_[index].bytes += static_cast<std::uint64_t>(status.st_size);
        }
      }
      start.bytesTotal += plans_[index].bytes;
    }
    return start;
  }

  void openFolders() {
    const FileLocation& destination = request_.destination;
    destination_ = openAtAnyDepth(destination.native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!destination_.valid()) {
      throwSystemError(errno, "无法写入文件夹" + inQuotes(destination.native()));
    }
    if (!isWritableFolder(destination)) {
      throwSystemError(refusalOf(destination), "无法写入文件夹" + inQuotes(destination.native()));
    }
    library_ = openAtAnyDepth(request_.library.native(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat library {};
    if (!library_.valid() || ::fstat(library_.get(), &library) != 0) {
      throwSystemError(errno, "无法打开照片库" + inQuotes(request_.library.native()));
    }
    // Files the catalogue does not know would become Live Photos of the library a second time.
    if (liesInside(destination_.get(), library)) {
      throw Error("无法导出到照片库" + inQuotes(request_.library.native()) +
                      "之中的文件夹，请选择照片库以外的文件夹。",
                  EINVAL);
    }
  }

  void planNames() {
    std::string inner =
        request_.format == ExportFormat::motionPhoto ? std::string(kMotionPhotoInnerStem) : "";
    stems_ = std::make_unique<DestinationStems>(stemKeysIn(destination_.get()), inner);
    picker_ = std::make_unique<StemPicker>(*stems_);
    // In the order of the request, before any runs, so the numbers follow that order.
    for (const LibraryItem& item : request_.livePhotos) {
      Naming naming = namingOf(item, request_.format);
      std::string stem = picker_->takeFreeStem(naming.base, naming.extensionBytes);
      plans_.push_back({std::move(naming), std::move(stem), 0});
    }
  }

  bool stopped() const { return abandoned_.load() || (stop_ && stop_()); }

  void throwIfStopped() const {
    if (stopped()) {
      throw Cancelled();
    }
  }

  void fail(std::exception_ptr error) {
    if (!failure_) {
      failure_ = std::move(error);
    }
    // The others stop at their next check.
    abandoned_.store(true);
  }

  // Runs `task` for every index of [first, last), several side by side on the workers when there
  // are any: a conversion keeps a processor busy, and a copy or a flush waits on the disk while
  // the next one goes on. Each waits for the oldest. The first failure is kept, and stops the
  // others at their next check.
  void sideBySide(std::size_t first, std::size_t last,
                  const std::function<void(std::size_t)>& task) {
    std::size_t most =
        workers_ != nullptr ? std::max<std::size_t>(2, ThreadPool::parallelism()) : 1;
    std::deque<std::shared_ptr<ThreadPool::Job>> inFlight;
    auto waitForOldest = [&] {
      try {
        inFlight.front()->wait();
      } catch (...) {
        fail(std::current_exception());
      }
      inFlight.pop_front();
    };
    for (std::size_t index = first; index < last && !failure_; ++index) {
      while (inFlight.size() >= most) {
        waitForOldest();
      }
      if (workers_ != nullptr) {
        inFlight.push_back(workers_->submit([&task, index] { task(index); }));
      } else {
        try {
          task(index);
        } catch (...) {
          fail(std::current_exception());
        }
      }
    }
    while (!inFlight.empty()) {
      waitForOldest();
    }
  }

  // Writes the Live Photos from `first` on, as many as make a batch, side by side.
  Batch writeBatch(std::size_t first) {
    Batch batch{first, first, {}, {}};
    std::uint64_t bytes = 0;
    while (batch.last < plans_.size() && batch.last - first < kBatchLivePhotos &&
           (batch.last == first || bytes + plans_[batch.last].bytes <= kBatchBytes)) {
      bytes += plans_[batch.last].bytes;
      ++batch.last;
    }
    batch.written.resize(batch.last - first);
    sideBySide(first, batch.last,
               [&](std::size_t index) { batch.written[index - first] = write(index); });
    return batch;
  }

  // Starts flushing the files of `batch`, a few at once, on the workers (here, without them).
  void startFlushing(Batch& batch) {
    std::vector<PendingFile*> files;
    for (Written& livePhoto : batch.written) {
      for (std::unique_ptr<PendingFile>& file : livePhoto) {
        files.push_back(file.get());
      }
    }
    // All their bytes first set off for the disk, so one commit takes them all, and the flushes
    // after the first find little left to wait for.
    for (PendingFile* file : files) {
      file->startFlushing();
    }
    auto flushFrom = [this, files](std::size_t start) {
      for (std::size_t file = start; file < files.size(); file += kFlushesAtOnce) {
        throwIfStopped();
        files[file]->flush();
      }
    };
    for (std::size_t start = 0; start < kFlushesAtOnce; ++start) {
      if (workers_ != nullptr) {
        batch.flushes.push_back(workers_->submit([flushFrom, start] { flushFrom(start); }));
      } else {
        try {
          flushFrom(start);
        } catch (...) {
          fail(std::current_exception());
        }
      }
    }
  }

  // Waits until the files of `batch` are flushed, then names them in order.
  void finish(Batch& batch) {
    for (const std::shared_ptr<ThreadPool::Job>& flush : batch.flushes) {
      try {
        flush->wait();
      } catch (...) {
        fail(std::current_exception());
      }
    }
    for (std::size_t index = batch.first; index < batch.last && !failure_; ++index) {
      try {
        throwIfStopped();
        results_[index].files = name(index, batch.written[index - batch.first]);
      } catch (...) {
        fail(std::current_exception());
      }
    }
  }

  // Writes the files of the Live Photo at `index`, without names yet.
  Written write(std::size_t index) {
    throwIfStopped();
    const LibraryItem& item = request_.livePhotos[index];
    FileLocation dayPath = request_.library / item.folder;
    UniqueFd day(::openat(library_.get(), item.folder.c_str(), kFolderFlags));
    if (!day.valid()) {
      throwSystemError(errno, "无法读取" + inQuotes((dayPath / item.photoName).native()));
    }
    OpenedHalf photo = openHalf(day.get(), dayPath, item.photoName);
    std::optional<OpenedHalf> movie;
    if (request_.format != ExportFormat::still) {
      movie = openHalf(day.get(), dayPath, item.videoName);
    }
    const Plan& plan = plans_[index];
    Written files;
    auto newFile = [&](std::size_t ending) -> PendingFile& {
      return *files.emplace_back(std::make_unique<PendingFile>(
          destination_.get(), request_.destination, plan.stem + plan.naming.endings[ending],
          request_.temporary));
    };
    StopCheck stop = [this] { return stopped(); };
    auto copied = [this](std::uint64_t bytes) { progress_->addBytes(bytes); };
    switch (request_.format) {
      case ExportFormat::originals:
        for (OpenedHalf* half : {&photo, &*movie}) {
          PendingFile& file = newFile(files.size());
          file.copyFrom(half->fd.get(), half->path, stop, copied);
          const struct timespec times[2] = {half->status.st_atim, half->status.st_mtim};
          file.setTimes(times);
        }
        break;
      case ExportFormat::motionPhoto: {
        std::string bytes = exporting::motionPhoto({photo.fd.get(), photo.path.native()},
                                                   {movie->fd.get(), movie->path.native()});
        throwIfStopped();
        newFile(0).write(bytes);
        progress_->addBytes(
            static_cast<std::uint64_t>(photo.status.st_size + movie->status.st_size));
        break;
      }
      case ExportFormat::still: {
        std::string bytes = exporting::stillAsJpeg({photo.fd.get(), photo.path.native()});
        throwIfStopped();
        newFile(0).write(bytes);
        progress_->addBytes(static_cast<std::uint64_t>(photo.status.st_size));
        break;
      }
    }
    if (request_.format != ExportFormat::originals) {
      // What was made of the Live Photo sorts with it where files are sorted by their times.
      const struct timespec times[2] = {photo.status.st_atim, photo.status.st_mtim};
      files.front()->setTimes(times);
    }
    progress_->finishOne();
    return files;
  }

  // Gives `files` their names under the stem planned for the Live Photo at `index`, or under the
  // next free one when another program took one of those names meanwhile; the files named before
  // that move along. Returns their paths.
  std::vector<FileLocation> name(std::size_t index, const Written& files) {
    const Naming& naming = plans_[index].naming;
    std::string stem = plans_[index].stem;
    std::lock_guard lock(naming_);
    std::vector<std::optional<std::size_t>> placedAt(files.size());
    for (std::size_t file = 0; file < files.size();) {
      std::string wanted = stem + naming.endings[file];
      bool took;
      if (!placedAt[file]) {
        took = files[file]->nameAs(wanted);
        if (took) {
          placedAt[file] = placed_.size();
          placed_.push_back({wanted, files[file]->inode()});
        }
      } else {
        Placed& placed = placed_[*placedAt[file]];
        std::error_code error =
            renameNoReplace(destination_.get(), placed.name, destination_.get(), wanted);
        if (error && error != std::errc::file_exists) {
          throwSystemError(error.value(),
                           "无法写入" + inQuotes((request_.destination / wanted).native()));
        }
        took = !error;
        if (took) {
          placed.name = wanted;
        }
      }
      if (took) {
        ++file;
        continue;
      }
      // Taken since the folder was listed: every file of the Live Photo moves to the next stem.
      stem = picker_->takeFreeStem(naming.base, naming.extensionBytes);
      file = 0;
    }
    std::vector<FileLocation> paths;
    for (const std::optional<std::size_t>& at : placedAt) {
      paths.push_back(request_.destination / placed_[*at].name);
    }
    return paths;
  }

  void flushDestination() const {
    if (::fsync(destination_.get()) != 0 && errno != EINVAL) {
      throwSystemError(errno, "无法写入文件夹" + inQuotes(request_.destination.native()));
    }
  }

  // Removes what this export named, as it found the folder: only the very files it wrote.
  void takeBack() {
    for (const Placed& placed : placed_) {
      struct stat status {};
      if (::fstatat(destination_.get(), placed.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          status.st_ino == placed.inode) {
        ::unlinkat(destination_.get(), placed.name.c_str(), 0);
      }
    }
    // A folder that cannot be flushed now keeps the files' removal in memory: it still shows.
    (void)::fsync(destination_.get());
  }

  const ExportRequest& request_;
  const StopCheck& stop_;
  ThreadPool* workers_ = nullptr;
  const ExportProgressHandler& progressHandler_;
  std::optional<ProgressTally> progress_;
  UniqueFd destination_;
  UniqueFd library_;
  std::unique_ptr<DestinationStems> stems_;
  std::unique_ptr<StemPicker> picker_;
  std::vector<Plan> plans_;
  std::vector<ExportedLivePhoto> results_;
  std::mutex naming_;
  std::vector<Placed> placed_;
  std::atomic<bool> abandoned_{false};
  std::exception_ptr failure_;
};

}  // namespace

std::vector<ExportedLivePhoto> exportLivePhotos(const ExportRequest& request, ThreadPool* workers,
                                                const ExportProgressHandler& progress,
                                                const StopCheck& stop) {
  return Export(request, progress, stop).run(workers);
}

std::vector<LibraryItem> livePhotosNamed(const FileLocation& library,
                                         const std::vector<FileLocation>& paths,
                                         const StopCheck& stop, ThreadPool* workers) {
  std::vector<LibraryItem> items = listLibrary(library, stop, workers);
  std::unordered_map<std::string, std::size_t> byPath;
  std::unordered_multimap<std::string, std::size_t> byName;
  for (std::size_t index = 0; index < items.size(); ++index) {
    byPath.emplace(items[index].photoPath(library).native(), index);
    byPath.emplace(items[index].videoPath(library).native(), index);
    byName.emplace(items[index].photoName, index);
    byName.emplace(items[index].videoName, index);
  }
  // A path that names a file of the library some other way (through a link, say) is the same
  // file: the Live Photos with a half of that name are looked at.
  auto sameFile = [&](const FileLocation& path) -> std::optional<std::size_t> {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
      return std::nullopt;
    }
    auto [first, last] = byName.equal_range(lastPathComponent(path));
    for (auto candidate = first; candidate != last; ++candidate) {
      const LibraryItem& item = items[candidate->second];
      for (const FileLocation& half : {item.photoPath(library), item.videoPath(library)}) {
        struct stat status {};
        if (::stat(half.c_str(), &status) == 0 && status.st_dev == named.st_dev &&
            status.st_ino == named.st_ino) {
          return candidate->second;
        }
      }
    }
    return std::nullopt;
  };
  std::vector<LibraryItem> named;
  std::unordered_set<std::size_t> taken;
  for (const FileLocation& path : paths) {
    std::optional<std::size_t> index;
    if (auto found = byPath.find(standardized(path).native()); found != byPath.end()) {
      index = found->second;
    } else {
      index = sameFile(path);
    }
    if (!index) {
      throw Error(inQuotes(path.native()) + "不是照片库里的实况照片。", ENOENT);
    }
    if (taken.insert(*index).second) {
      named.push_back(items[*index]);
    }
  }
  return named;
}

}  // namespace pairwell::photos
