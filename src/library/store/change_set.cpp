#include "library/store/disk_change_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/unique_fd.h"
#include "library/store/change_set_writer.h"
#include "library/store/library_opening.h"

namespace pairwell::photos {
namespace {

std::string asciiLowercased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

std::string extensionOf(const std::string& path) {
  return std::string(extensionOfName(lastPathComponentOf(path)));
}

}  // namespace

bool isWritableFolder(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return false;
  }
  // The administrator passes every permission check, yet a folder the user made read-only must
  // still refuse the library.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return false;
  }
  struct statvfs fileSystem {};
  if (::statvfs(folder.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0) {
    return false;
  }
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

class DiskChangeSet::Request : public AssetCreationRequest {
 public:
  explicit Request(DiskChangeSet& set) : set_(set) {}

  void addResource(ResourceType type, const FileLocation& fileURL,
                   const ResourceCreationOptions& options) override {
    resources.push_back({type,
                         {fileURL.native(), options.shouldMoveFile, options.privateCopy,
                          options.contentIdentifier, set_.shared(options.listedBelow.native())}});
  }

  std::shared_ptr<const AssetPlaceholder> placeholderForCreatedAsset() const override {
    return placeholder;
  }

  const SourceFile& fileOf(ResourceType type) const {
    for (const auto& [resourceType, file] : resources) {
      if (resourceType == type) {
        return file;
      }
    }
    return resources.front().second;
  }

  std::vector<std::pair<ResourceType, SourceFile>> resources;
  std::shared_ptr<AssetPlaceholder> placeholder = std::make_shared<AssetPlaceholder>();

 private:
  DiskChangeSet& set_;
};

DiskChangeSet::DiskChangeSet() = default;
DiskChangeSet::~DiskChangeSet() = default;

AssetCreationRequest& DiskChangeSet::creationRequestForAsset() {
  requests_.push_back(std::make_unique<Request>(*this));
  return *requests_.back();
}

std::shared_ptr<const std::string> DiskChangeSet::shared(const std::string& text) {
  std::shared_ptr<const std::string>& slot = sharedTexts_[text];
  if (!slot) {
    slot = std::make_shared<const std::string>(text);
  }
  return slot;
}

void DiskChangeSet::apply(const FileLocation& library, const std::string& dayFolder,
                          const ChangeOptions& options, const StopCheck& stop,
                          const BeforePlacement& beforePlacement, ThreadPool* workers) const {
  // Everything that can be judged without the disk is judged before the disk is touched.
  std::vector<RequestedLivePhoto> requested;
  requested.reserve(requests_.size());
  for (const auto& request : requests_) {
    std::size_t photos = 0;
    std::size_t videos = 0;
    for (const auto& [type, file] : request->resources) {
      if (file.shouldMoveFile == MoveFile::yes) {
        throwSystemError(ENOTSUP, "照片库只复制文件，不移动原文件" + inQuotes(file.path));
      }
      (type == ResourceType::photo ? photos : videos) += 1;
    }
    if (photos != 1 || videos != 1) {
      throwSystemError(EINVAL, "照片库中的每个新项目须是一张照片和一段视频");
    }
    const SourceFile& photo = request->fileOf(ResourceType::photo);
    const SourceFile& video = request->fileOf(ResourceType::pairedVideo);
    if (asciiLowercased(extensionOf(photo.path)) == asciiLowercased(extensionOf(video.path))) {
      throwSystemError(EINVAL, "同一项目中的两个文件扩展名相同：" +
                                   inQuotes(request->resources.front().second.path));
    }
    requested.push_back({&photo, &video, request->placeholder.get()});
  }
  if (requests_.empty()) {
    return;
  }
  if (stopRequested(options.cancellation.get()) || (stop && stop())) {
    throw Cancelled();
  }

  UniqueFd libraryFolder(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!libraryFolder.valid() && errno == ENOENT) {
    // The folder was there when access was granted; someone may have removed it since.
    std::error_code ignored;
    std::filesystem::create_directories(library, ignored);
    libraryFolder = UniqueFd(::open(library.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!libraryFolder.valid()) {
    throwSystemError(errno, "无法打开照片库" + inQuotes(library.native()));
  }
  struct stat day {};
  if (::fstatat(libraryFolder.get(), dayFolder.c_str(), &day, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(day.st_mode)) {
    throwLinkedDayFolder(library / dayFolder);
  }
  // One rule for every folder, the administrator included: nothing is written into a folder
  // without write permission.
  for (const FileLocation& folder : {library, library / dayFolder}) {
    if (std::filesystem::exists(folder) && !isWritableFolder(folder)) {
      throwSystemError(EACCES, "照片库文件夹" + inQuotes(folder.native()) + "是只读的");
    }
  }
  StopCheck shouldStop = [&options, &stop] {
    return stopRequested(options.cancellation.get()) || (stop && stop());
  };
  ChangeSetTarget target{dayFolder, options, stop, beforePlacement, workers};
  OpenLibrary opened = openLibrary(library, shouldStop);
  try {
    writeChangeSet(opened, requested, target);
  } catch (const sqlite::Error& error) {
    if (!error.damaged()) {
      throw;
    }
    // The set was rolled back. The files are the truth: the damaged catalogue goes aside and
    // the set is written once more with one built again from them.
    setCatalogueAside(opened);
    OpenLibrary reopened = openLibrary(library, shouldStop);
    writeChangeSet(reopened, requested, target);
  }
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
