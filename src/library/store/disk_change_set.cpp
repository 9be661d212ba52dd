#include "library/store/disk_change_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/error.h"
#include "base/file_removal.h"
#include "base/folder_listing.h"
#include "base/unique_fd.h"
#include "library/store/catalogue.h"
#include "library/store/content_digest.h"
#include "library/store/copy_session.h"
#include "library/store/library_opening.h"
#include "library/store/stem_names.h"

namespace pairwell::photos {
namespace {

struct Resource {
  ResourceType type;
  // The path as text: a FileLocation keeps every component apart too, which costs ten times the
  // memory in a set of a hundred thousand Live Photos.
  std::string source;
  ResourceCreationOptions options;
};

std::string extensionOf(const std::string& path) {
  return std::string(extensionOfName(lastPathComponentOf(path)));
}

// The staging folder of one change set and its row in the catalogue, made together in one
// transaction, so a staging folder without a row is never a live one. The folder stays locked
// while this object lives: that tells other writers the set is alive.
class StagingFolder {
 public:
  StagingFolder(Catalogue& catalogue, const FileLocation& library) : catalogue_(catalogue) {
    FileLocation hidden = Catalogue::folderIn(library);
    sqlite::Transaction transaction(catalogue_.connection());
    std::string pattern = (hidden / (std::string(kStagingPrefix) + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throwSystemError(errno, "无法在照片库" + inQuotes(library.native()) + "中创建临时文件夹");
    }
    path_ = pattern;
    folder_ = UniqueFd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid() || ::flock(folder_.get(), LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      removeItemIgnoringFailure(path_);
      throwSystemError(error, "无法打开照片库的临时文件夹");
    }
    id_ = catalogue_.addChangeSet(path_.filename().native());
    transaction.commit();
  }

  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Unless the set was settled, its row goes (with any rows it recorded) and so does the folder.
  ~StagingFolder() {
    if (!settled_) {
      try {
        sqlite::Transaction transaction(catalogue_.connection());
        catalogue_.removeChangeSet(id_);
        transaction.commit();
      } catch (...) {
        // The row stays; the next opening of the library sees the set is dead and ends it.
        return;
      }
    }
    if (!keep_) {
      removeItemIgnoringFailure(path_);
    }
  }

  int fd() const { return folder_.get(); }
  std::int64_t id() const { return id_; }
  // The set's rows are final: the folder is removed without touching them.
  void settle() { settled_ = true; }
  // The set is settled except in the catalogue; the next opening finishes it there, and needs
  // the folder for that.
  void keepForRecovery() { settled_ = keep_ = true; }

 private:
  Catalogue& catalogue_;
  FileLocation path_;
  UniqueFd folder_;
  std::int64_t id_ = 0;
  bool settled_ = false;
  bool keep_ = false;
};

// What became of one request.
struct Outcome {
  enum class Kind { added, kept, sameAsEarlier } kind = Kind::added;
  std::size_t index = 0;  // into the Live Photos to add, or of the earlier request
  CreatedAsset kept;      // the library's files, for `kept`
};

using ContentKey = std::tuple<std::int64_t, std::int64_t, std::string>;

bool sameFiles(CopySession& session, int photo, int video, int otherPhoto, int otherVideo) {
  return session.sameBytes(photo, otherPhoto) && session.sameBytes(video, otherVideo);
}

UniqueFd openIn(int folder, const std::string& path) {
  return UniqueFd(::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

// The catalogued Live Photo holding the same bytes as the open `photo` and `video`, if any.
std::optional<CataloguedLivePhoto> sameInLibrary(Catalogue& catalogue, CopySession& session,
                                                 int library, int photo, int video,
                                                 const ContentKey& key) {
  for (CataloguedLivePhoto& candidate :
       catalogue.withContent(std::get<0>(key), std::get<1>(key), std::get<2>(key))) {
    UniqueFd otherPhoto = openIn(library, candidate.folder + "/" + candidate.photoName);
    UniqueFd otherVideo = openIn(library, candidate.folder + "/" + candidate.videoName);
    if (otherPhoto.valid() && otherVideo.valid() &&
        sameFiles(session, photo, video, otherPhoto.get(), otherVideo.get())) {
      return std::move(candidate);
    }
  }
  return std::nullopt;
}

// The path of `name` in the library's folder `folder`, as text.
std::string libraryPath(const FileLocation& library, const std::string& folder,
                        const std::string& name) {
  return library.native() + "/" + folder + "/" + name;
}

CreatedAsset keptAsset(const FileLocation& library, const CataloguedLivePhoto& livePhoto) {
  return {CreatedAsset::Outcome::kept, libraryPath(library, livePhoto.folder, livePhoto.photoName),
          libraryPath(library, livePhoto.folder, livePhoto.videoName)};
}

std::string asciiLowercased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

std::string withExtension(const std::string& stem, const std::string& extension) {
  return extension.empty() ? stem : stem + "." + extension;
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
  void addResource(ResourceType type, const FileLocation& fileURL,
                   const ResourceCreationOptions& options) override {
    resources.push_back({type, fileURL.native(), options});
  }

  std::shared_ptr<const AssetPlaceholder> placeholderForCreatedAsset() const override {
    return placeholder;
  }

  const Resource& resourceOf(ResourceType type) const {
    for (const Resource& resource : resources) {
      if (resource.type == type) {
        return resource;
      }
    }
    return resources.front();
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
                          const ChangeOptions& options, const StopCheck& stop,
                          const BeforePlacement& beforePlacement, ThreadPool* workers) const {
  // Everything that can be judged without the disk is judged before the disk is touched.
  for (const auto& request : requests_) {
    std::size_t photos = 0;
    std::size_t videos = 0;
    for (const Resource& resource : request->resources) {
      if (resource.options.shouldMoveFile == MoveFile::yes) {
        throwSystemError(ENOTSUP, "照片库只复制文件，不移动原文件" + inQuotes(resource.source));
      }
      (resource.type == ResourceType::photo ? photos : videos) += 1;
    }
    if (photos != 1 || videos != 1) {
      throwSystemError(EINVAL, "照片库中的每个新项目须是一张照片和一段视频");
    }
    if (asciiLowercased(extensionOf(request->resourceOf(ResourceType::photo).source)) ==
        asciiLowercased(extensionOf(request->resourceOf(ResourceType::pairedVideo).source))) {
      throwSystemError(
          EINVAL, "同一项目中的两个文件扩展名相同：" + inQuotes(request->resources.front().source));
    }
  }
  if (requests_.empty()) {
    return;
  }
  StopCheck shouldStop = [&options, &stop] {
    return stopRequested(options.cancellation.get()) || (stop && stop());
  };
  if (shouldStop()) {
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
  // One rule for every folder, the administrator included: nothing is written into a folder
  // without write permission.
  for (const FileLocation& folder : {library, library / dayFolder}) {
    if (std::filesystem::exists(folder) && !isWritableFolder(folder)) {
      throwSystemError(EACCES, "照片库文件夹" + inQuotes(folder.native()) + "是只读的");
    }
  }
  std::unique_ptr<Catalogue> catalogue =
      openCatalogue(library, shouldStop, OpeningChecks::changeSetsOnly);

  std::uint64_t totalBytes = 0;
  for (const auto& request : requests_) {
    for (const Resource& resource : request->resources) {
      struct stat status {};
      if (::stat(resource.source.c_str(), &status) == 0) {
        totalBytes += static_cast<std::uint64_t>(status.st_size);
      }
    }
  }
  CopySession session(options.progress, totalBytes, shouldStop, workers);
  StagingFolder staging(*catalogue, library);

  // 1 and 2: find what is there already, stage the rest.
  std::vector<Outcome> outcomes(requests_.size());
  std::vector<CataloguedLivePhoto> toAdd;
  std::set<std::pair<std::int64_t, std::int64_t>> sizesInSet;
  std::map<ContentKey, std::size_t> contentInSet;  // to the first request with that content
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::size_t stagedCount = 0;
  std::vector<std::size_t> requestOf;  // of each Live Photo to add
  auto stage = [&](OpenSource& source, const Resource& resource, ContentDigest& digest) {
    std::string name = std::to_string(stagedCount++);
    std::optional<StagedFile> staged;
    if (resource.options.privateCopy == PrivateCopy::yes) {
      staged = session.linkInto(source, staging.fd(), name, digest);
    }
    if (!staged) {
      staged = session.copyInto(source, staging.fd(), name, digest);
    }
    return std::make_pair(name, *staged);
  };
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    const Request& request = *requests_[i];
    const Resource& photoResource = request.resourceOf(ResourceType::photo);
    const Resource& videoResource = request.resourceOf(ResourceType::pairedVideo);
    OpenSource photo = openSource(photoResource.source);
    OpenSource video = openSource(videoResource.source);
    std::pair<std::int64_t, std::int64_t> sizes{photo.status.st_size, video.status.st_size};

    // Reading a pair twice is worth it only when a pair of the same sizes is there already.
    bool mayBeThere = sizesInSet.contains(sizes) || catalogue->hasSizes(sizes.first, sizes.second);
    sizesInSet.insert(sizes);
    std::optional<ContentKey> key;
    if (mayBeThere) {
      ContentDigest digest;
      std::int64_t photoSize = static_cast<std::int64_t>(session.digestOf(photo, digest));
      std::int64_t videoSize = static_cast<std::int64_t>(session.digestOf(video, digest));
      key = ContentKey{photoSize, videoSize, digest.value()};
      if (auto same = sameInLibrary(*catalogue, session, libraryFolder.get(), photo.fd.get(),
                                    video.fd.get(), *key)) {
        outcomes[i] = {Outcome::Kind::kept, 0, keptAsset(library, *same)};
        session.skip(static_cast<std::uint64_t>(photoSize + videoSize));
        continue;
      }
      if (auto earlier = contentInSet.find(*key); earlier != contentInSet.end()) {
        const Outcome& first = outcomes[earlier->second];
        if (first.kind == Outcome::Kind::added) {
          const CataloguedLivePhoto& staged = toAdd[first.index];
          UniqueFd stagedPhoto = openIn(staging.fd(), staged.stagedPhoto);
          UniqueFd stagedVideo = openIn(staging.fd(), staged.stagedVideo);
          if (stagedPhoto.valid() && stagedVideo.valid() &&
              sameFiles(session, photo.fd.get(), video.fd.get(), stagedPhoto.get(),
                        stagedVideo.get())) {
            outcomes[i] = {Outcome::Kind::sameAsEarlier, earlier->second, {}};
            session.skip(static_cast<std::uint64_t>(photoSize + videoSize));
            continue;
          }
        }
      }
    }
    ContentDigest digest;
    auto [stagedPhotoName, stagedPhoto] = stage(photo, photoResource, digest);
    auto [stagedVideoName, stagedVideo] = stage(video, videoResource, digest);
    CataloguedLivePhoto livePhoto;
    livePhoto.folder = dayFolder;
    livePhoto.photoSize = static_cast<std::int64_t>(stagedPhoto.size);
    livePhoto.videoSize = static_cast<std::int64_t>(stagedVideo.size);
    livePhoto.contentIdentifier = photoResource.options.contentIdentifier;
    livePhoto.digest = digest.value();
    livePhoto.addedAt = now;
    livePhoto.changeSet = staging.id();
    livePhoto.stagedPhoto = stagedPhotoName;
    livePhoto.stagedVideo = stagedVideoName;
    livePhoto.photoInode = static_cast<std::int64_t>(stagedPhoto.inode);
    livePhoto.videoInode = static_cast<std::int64_t>(stagedVideo.inode);
    contentInSet.try_emplace(ContentKey{livePhoto.photoSize, livePhoto.videoSize, livePhoto.digest},
                             i);
    outcomes[i] = {Outcome::Kind::added, toAdd.size(), {}};
    toAdd.push_back(std::move(livePhoto));
    requestOf.push_back(i);
  }
  // Only staging needs these; a big set's memory is better spent on what follows.
  sizesInSet = {};
  contentInSet = {};
  session.finishWriteback();
  if (::syncfs(staging.fd()) != 0) {
    throwSystemError(errno, "无法把照片写入磁盘");
  }

  // 3: reserve the names and record the placements, all in one transaction.
  {
    sqlite::Transaction transaction(catalogue->connection());
    session.throwIfCancelled();
    // Another process may have added the same Live Photo while this set was staging.
    std::vector<CataloguedLivePhoto> stillToAdd;
    std::vector<std::size_t> stillRequestOf;
    for (std::size_t k = 0; k < toAdd.size(); ++k) {
      CataloguedLivePhoto& livePhoto = toAdd[k];
      std::size_t request = requestOf[k];
      std::optional<CataloguedLivePhoto> same;
      if (!catalogue->withContent(livePhoto.photoSize, livePhoto.videoSize, livePhoto.digest)
               .empty()) {
        UniqueFd stagedPhoto = openIn(staging.fd(), livePhoto.stagedPhoto);
        UniqueFd stagedVideo = openIn(staging.fd(), livePhoto.stagedVideo);
        same = sameInLibrary(*catalogue, session, libraryFolder.get(), stagedPhoto.get(),
                             stagedVideo.get(),
                             {livePhoto.photoSize, livePhoto.videoSize, livePhoto.digest});
      }
      if (same) {
        outcomes[request] = {Outcome::Kind::kept, 0, keptAsset(library, *same)};
        continue;
      }
      outcomes[request].index = stillToAdd.size();
      stillToAdd.push_back(std::move(livePhoto));
      stillRequestOf.push_back(request);
    }
    toAdd = std::move(stillToAdd);
    requestOf = std::move(stillRequestOf);

    StemIndex stems;
    UniqueFd day(
        ::openat(libraryFolder.get(), dayFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (day.valid()) {
      for (const std::string& name : namesInFolder(day.get())) {
        stems.addTaken(stemOf(name));
      }
    }
    for (std::string& key : catalogue->stemKeysIn(dayFolder)) {
      stems.addTakenKey(std::move(key));
    }
    for (std::size_t k = 0; k < toAdd.size(); ++k) {
      CataloguedLivePhoto& livePhoto = toAdd[k];
      const Request& request = *requests_[requestOf[k]];
      const std::string& photoSource = request.resourceOf(ResourceType::photo).source;
      std::string photoExtension = extensionOf(photoSource);
      std::string videoExtension =
          extensionOf(request.resourceOf(ResourceType::pairedVideo).source);
      livePhoto.stem = stems.takeFreeStem(baseNameOf(photoSource),
                                          std::max(photoExtension.size(), videoExtension.size()));
      livePhoto.photoName = withExtension(livePhoto.stem, photoExtension);
      livePhoto.videoName = withExtension(livePhoto.stem, videoExtension);
      catalogue->add(livePhoto);
    }
    catalogue->setState(staging.id(), ChangeSetState::placing);
    transaction.commit();
  }

  // 4: from here on the set finishes, whatever is asked; a crash leaves it to the next opening.
  try {
    placeAll(libraryFolder.get(), staging.fd(), toAdd, beforePlacement);
  } catch (...) {
    // A failure of the disk (or of a test) while placing: the set goes as a whole. Marked
    // first, so a crash halfway through taking it back still ends in a rollback.
    try {
      sqlite::Transaction transaction(catalogue->connection());
      catalogue->setState(staging.id(), ChangeSetState::rollingBack);
      transaction.commit();
    } catch (...) {
      staging.keepForRecovery();
      throw;
    }
    removePlaced(libraryFolder.get(), toAdd);
    throw;
  }
  try {
    sqlite::Transaction transaction(catalogue->connection());
    catalogue->completeChangeSet(staging.id());
    transaction.commit();
    staging.settle();
  } catch (...) {
    // Every file is in place and on disk; the next opening of the library records it.
    staging.keepForRecovery();
  }

  for (std::size_t i = 0; i < requests_.size(); ++i) {
    const Outcome* outcome = &outcomes[i];
    if (outcome->kind == Outcome::Kind::sameAsEarlier) {
      outcome = &outcomes[outcome->index];
    }
    if (outcome->kind == Outcome::Kind::kept) {
      requests_[i]->placeholder->fill(outcome->kept);
      continue;
    }
    const CataloguedLivePhoto& livePhoto = toAdd[outcome->index];
    CreatedAsset created{
        outcome == &outcomes[i] ? CreatedAsset::Outcome::added : CreatedAsset::Outcome::kept,
        libraryPath(library, dayFolder, livePhoto.photoName),
        libraryPath(library, dayFolder, livePhoto.videoName)};
    requests_[i]->placeholder->fill(std::move(created));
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
