#include "platform/photo_library/disk_change_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/photo_library/file_copying.h"
#include "platform/photo_library/no_replace_rename.h"
#include "scan/file_removal.h"
#include "scan/unique_fd.h"

namespace pairwell::photos {
namespace {

constexpr std::string_view kStagingPrefix = ".staging-";
// A staging folder nobody holds a lock on, left by a writer that died, is removed once it is
// this old; younger ones may belong to a writer that has not taken its lock yet.
constexpr auto kStaleStagingAge = std::chrono::minutes(10);
// More suffixes than this means something other than ordinary name clashes is going on.
constexpr int kMaxSuffix = 100000;

[[noreturn]] void fail(int error, const std::string& message) {
  throw std::system_error(error, std::generic_category(), message);
}

std::string quoted(const std::string& text) {
  return "“" + text + "”";
}

UniqueFd openFolder(int at, const std::string& name) {
  return UniqueFd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void flushFolder(int folder, const std::string& shownName) {
  if (::fsync(folder) != 0) {
    fail(errno, "无法把照片库文件夹" + quoted(shownName) + "写入磁盘");
  }
}

struct Resource {
  ResourceType type;
  FileLocation source;
  MoveFile move;
};

// Removes staging folders of writers that died before they could clean up. A live writer holds
// an exclusive lock on its staging folder for as long as it uses it.
void removeAbandonedStaging(int library, const FileLocation& libraryPath) {
  UniqueFd listing(::openat(library, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) {
    return;
  }
  DIR* folder = ::fdopendir(listing.get());
  if (folder == nullptr) {
    return;
  }
  static_cast<void>(listing.release());
  std::vector<std::string> abandoned;
  const auto now = std::chrono::system_clock::now();
  while (dirent* entry = ::readdir(folder)) {
    std::string name = entry->d_name;
    if (!name.starts_with(kStagingPrefix)) {
      continue;
    }
    UniqueFd staging = openFolder(library, name);
    struct stat status {};
    if (!staging.valid() || ::fstat(staging.get(), &status) != 0) {
      continue;
    }
    auto changed =
        std::chrono::system_clock::time_point(std::chrono::seconds(status.st_ctim.tv_sec));
    if (now - changed < kStaleStagingAge) {
      continue;
    }
    if (::flock(staging.get(), LOCK_EX | LOCK_NB) == 0) {
      abandoned.push_back(name);
    }
  }
  ::closedir(folder);
  for (const std::string& name : abandoned) {
    removeItemIgnoringFailure(libraryPath / name);
  }
}

// One change set being written. Until commit, destroying it takes back every file it placed and
// removes its staging folder.
class Transaction {
 public:
  Transaction(const FileLocation& library, const std::string& dayFolder)
      : libraryPath_(library), dayName_(dayFolder) {
    library_ = UniqueFd(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!library_.valid() && errno == ENOENT) {
      // The folder was there when access was granted; someone may have removed it since.
      std::error_code ignored;
      std::filesystem::create_directories(library, ignored);
      library_ = UniqueFd(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!library_.valid()) {
      fail(errno, "无法打开照片库" + quoted(library.native()));
    }
    removeAbandonedStaging(library_.get(), libraryPath_);
    std::string pattern = (library / (std::string(kStagingPrefix) + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
      fail(errno, "无法在照片库" + quoted(library.native()) + "中创建临时文件夹");
    }
    stagingPath_ = pattern;
    staging_ = UniqueFd(::open(stagingPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!staging_.valid()) {
      int error = errno;
      removeItemIgnoringFailure(stagingPath_);
      fail(error, "无法打开照片库的临时文件夹");
    }
    // Held until this object goes: tells other writers the folder is in use.
    ::flock(staging_.get(), LOCK_EX | LOCK_NB);
  }

  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  ~Transaction() {
    if (!committed_) {
      rollBack();
    }
    removeItemIgnoringFailure(stagingPath_);
  }

  // Copies every source into the staging folder, the i-th under the name stagedName(i).
  void stageAll(const std::vector<const FileLocation*>& sources) {
    // One copier: the disk, not the processor, sets the pace, and a second copier only
    // competes with the kernel's own writeback on a busy machine.
    for (const FileLocation* source : sources) {
      stagedIdentities_.push_back(
          copyFileInto(*source, staging_.get(), stagedName(stagedIdentities_.size())));
    }
  }

  static std::string stagedName(std::size_t index) { return std::to_string(index); }

  // Waits until every staged copy and the staging folder are on disk. One flush of the file
  // system costs one journal commit, where a flush per file would cost one each.
  void flushStaging() {
    if (::syncfs(staging_.get()) != 0) {
      fail(errno, "无法把照片写入磁盘");
    }
  }

  void openDayFolder() {
    if (::mkdirat(library_.get(), dayName_.c_str(), 0777) == 0) {
      flushFolder(library_.get(), libraryPath_.native());
    } else if (errno != EEXIST) {
      fail(errno, "无法创建照片库文件夹" + quoted((libraryPath_ / dayName_).native()));
    }
    day_ = openFolder(library_.get(), dayName_);
    if (!day_.valid()) {
      fail(errno, "无法打开照片库文件夹" + quoted((libraryPath_ / dayName_).native()));
    }
  }

  // Moves the staged file into the day folder as `name`; false when the name is taken.
  bool place(const std::string& stagedName, const std::string& name) {
    std::error_code error = renameNoReplace(staging_.get(), stagedName, day_.get(), name);
    if (error == std::errc::file_exists) {
      return false;
    }
    if (error) {
      fail(error.value(),
           "无法把文件放入照片库" + quoted((libraryPath_ / dayName_ / name).native()));
    }
    placed_.push_back({name, stagedName, stagedIdentities_.at(std::stoul(stagedName))});
    return true;
  }

  // Moves the last `count` placed files back into the staging folder.
  void unplaceLast(std::size_t count) {
    for (; count > 0; --count) {
      const PlacedFile& file = placed_.back();
      std::error_code error =
          renameNoReplace(day_.get(), file.name, staging_.get(), file.stagedName);
      if (error) {
        fail(error.value(),
             "无法撤回照片库中的文件" + quoted((libraryPath_ / dayName_ / file.name).native()));
      }
      placed_.pop_back();
    }
  }

  std::size_t placedCount() const { return placed_.size(); }

  void commit() {
    flushFolder(day_.get(), (libraryPath_ / dayName_).native());
    committed_ = true;
  }

 private:
  void rollBack() noexcept {
    if (!day_.valid()) {
      return;
    }
    for (const PlacedFile& file : placed_) {
      // Only a file this set put there goes, even if something replaced it in the meantime.
      struct stat status {};
      if (::fstatat(day_.get(), file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          FileIdentity{status.st_dev, status.st_ino} == file.identity) {
        ::unlinkat(day_.get(), file.name.c_str(), 0);
      }
    }
    ::fsync(day_.get());
  }

  struct PlacedFile {
    std::string name;  // in the day folder
    std::string stagedName;
    FileIdentity identity;
  };

  FileLocation libraryPath_;
  std::string dayName_;
  FileLocation stagingPath_;
  UniqueFd library_;
  UniqueFd staging_;
  UniqueFd day_;
  std::vector<FileIdentity> stagedIdentities_;  // by staging index
  std::vector<PlacedFile> placed_;
  bool committed_ = false;
};

std::string withExtension(const std::string& base, const FileLocation& source) {
  std::string extension = pathExtension(source);
  return extension.empty() ? base : base + "." + extension;
}

}  // namespace

class DiskChangeSet::Request : public AssetCreationRequest {
 public:
  void addResource(ResourceType type, const FileLocation& fileURL,
                   const ResourceCreationOptions& options) override {
    resources.push_back({type, fileURL, options.shouldMoveFile});
  }

  std::shared_ptr<const AssetPlaceholder> placeholderForCreatedAsset() const override {
    return placeholder;
  }

  std::vector<Resource> resources;
  std::shared_ptr<AssetPlaceholder> placeholder = std::make_shared<AssetPlaceholder>();
};

DiskChangeSet::DiskChangeSet() = default;
DiskChangeSet::~DiskChangeSet() = default;

AssetCreationRequest& DiskChangeSet::creationRequestForAsset() {
  requests_.push_back(std::make_unique<Request>());
  return *requests_.back();
}

void DiskChangeSet::apply(const FileLocation& library, const std::string& dayFolder,
                          const BeforePlacement& beforePlacement) const {
  // Everything that can be judged without the disk is judged before the disk is touched.
  for (const auto& request : requests_) {
    if (request->resources.empty()) {
      fail(EINVAL, "照片库中的新项目没有任何文件");
    }
    for (std::size_t i = 0; i < request->resources.size(); ++i) {
      const Resource& resource = request->resources[i];
      if (resource.move == MoveFile::yes) {
        fail(ENOTSUP, "照片库只复制文件，不移动原文件" + quoted(resource.source.native()));
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (pathExtension(request->resources[j].source) == pathExtension(resource.source)) {
          fail(EINVAL, "同一项目中的两个文件扩展名相同：" + quoted(resource.source.native()));
        }
      }
    }
  }
  if (requests_.empty()) {
    return;
  }

  Transaction transaction(library, dayFolder);
  struct StagedAsset {
    std::string base;
    std::vector<std::pair<std::string, const Resource*>> files;  // staged name, resource
  };
  std::vector<StagedAsset> assets;
  std::vector<const FileLocation*> sources;
  for (const auto& request : requests_) {
    StagedAsset asset;
    const Resource* photo = &request->resources.front();
    for (const Resource& resource : request->resources) {
      if (resource.type == ResourceType::photo) {
        photo = &resource;
        break;
      }
    }
    asset.base = baseName(photo->source);
    auto addFile = [&](const Resource& resource) {
      asset.files.emplace_back(Transaction::stagedName(sources.size()), &resource);
      sources.push_back(&resource.source);
    };
    // The photo goes last, so the moment it appears its movie is already beside it.
    for (const Resource& resource : request->resources) {
      if (&resource != photo) {
        addFile(resource);
      }
    }
    addFile(*photo);
    assets.push_back(std::move(asset));
  }
  transaction.stageAll(sources);
  transaction.flushStaging();
  transaction.openDayFolder();

  for (const StagedAsset& asset : assets) {
    bool placed = false;
    for (int suffix = 1; !placed; ++suffix) {
      if (suffix > kMaxSuffix) {
        fail(EEXIST, "照片库中已有太多名为" + quoted(asset.base) + "的文件");
      }
      std::string base =
          suffix == 1 ? asset.base : asset.base + " (" + std::to_string(suffix) + ")";
      std::size_t placedOfAsset = 0;
      for (const auto& [stagedName, resource] : asset.files) {
        if (beforePlacement) {
          beforePlacement(transaction.placedCount());
        }
        if (!transaction.place(stagedName, withExtension(base, resource->source))) {
          break;
        }
        ++placedOfAsset;
      }
      placed = placedOfAsset == asset.files.size();
      if (!placed) {
        transaction.unplaceLast(placedOfAsset);
      }
    }
  }
  transaction.commit();
}

std::string importDayFolderName() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

}  // namespace pairwell::photos
