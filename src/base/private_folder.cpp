/*
 * Provides the per-user root that holds unpacked archives, the randomly named work folders inside
 * it, and the sweep that deletes work folders left behind. ExtractionRoot opens and checks the
 * root once, through a descriptor. newLockedFolder holds a shared flock on the root while it makes
 * a folder and takes an exclusive flock on it. removeAbandonedFolders takes an exclusive flock on
 * the root and claims every UUID-named folder whose lock it can get. A folder counts as abandoned
 * only because nobody holds its lock, so the lock lasts exactly as long as its descriptor stays
 * open.
 */
#include "base/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/deep_path.h"
#include "base/error.h"
#include "base/file_removal.h"
#include "base/folder_listing.h"

namespace pairwell {

bool makePrivateFolders(const FileLocation& folder) {
  struct stat status {};
  // A folder already at this place ends the recursion; anything else with that name makes the
  // whole call fail.
  if (::stat(folder.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode);
  }
  FileLocation parent = folder.parent_path();
  // The comparison with `folder` and the test for empty stop the climb at the top of the path.
  if (parent != folder && !parent.empty() && !makePrivateFolders(parent)) {
    return false;
  }
  // EEXIST is accepted, since the folder may have been made between the stat and the mkdir.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}
namespace {

// Dead folders removed by one run at most; a later run takes the rest.
constexpr std::size_t kMostAbandonedPerRun = 256;

std::string quoted(const FileLocation& folder) {
  return inQuotes(folder.native());
}

std::array<std::uint8_t, 16> randomBytes() {
  std::array<std::uint8_t, 16> bytes{};
  // When getrandom fails or returns fewer bytes, std::random_device fills the array instead, one
  // call per byte, keeping the low eight bits of each result.
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::random_device device;
    for (std::uint8_t& byte : bytes) {
      byte = static_cast<std::uint8_t>(device());
    }
  }
  return bytes;
}

// A version 4 UUID as 36 upper-case characters.
std::string randomUuidText() {
  std::array<std::uint8_t, 16> bytes = randomBytes();
  // Sets the version nibble to 4 and the variant bits to 10; for example, byte 6 of 0xD3 becomes
  // 0x43.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  // 36 characters plus the terminating null.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// Whether `name` has the form randomUuidText gives: 8-4-4-4-12 upper-case hexadecimal digits.
bool isUuidName(std::string_view name) {
  if (name.size() != 36) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Hyphens follow 8, 12, 16 and 20 digits, so with the earlier hyphens counted they sit at 8,
    // 13, 18 and 23.
    bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    // Lower-case hexadecimal is refused, so names in that form are never swept.
    bool fits = hyphenPlace ? c == '-' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!fits) {
      return false;
    }
  }
  return true;
}

// Holds flock(2) on a folder for one scope.
class ScopedFlock {
 public:
  ScopedFlock(int folder, int operation) : folder_(folder) {
    // Retries only when a signal interrupts the wait.
    while (::flock(folder_, operation) != 0 && errno == EINTR) {
    }
  }
  ~ScopedFlock() { ::flock(folder_, LOCK_UN); }
  ScopedFlock(const ScopedFlock&) = delete;
  ScopedFlock& operator=(const ScopedFlock&) = delete;

 private:
  int folder_;
};

}  // namespace

FileLocation temporaryDirectory() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') {
    return FileLocation("/var/tmp");
  }
  return standardized(fileLocationFromPath(folder));
}

ExtractionRoot::ExtractionRoot(const FileLocation& base) {
  // Links within `base` itself are followed; only the root below it is opened with O_NOFOLLOW.
  UniqueFd baseFolder = openAtAnyDepth(base.native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  if (!baseFolder.valid() || ::fstat(baseFolder.get(), &status) != 0) {
    int error = errno;
    throwSystemError(error, "无法打开临时文件夹" + quoted(base));
  }
  // In a folder every user may write to, a name of our own per user keeps users apart.
  bool shared = (status.st_mode & S_IWOTH) != 0;
  // The effective uid goes into the name: uid 1000 gets the ending "-1000".
  std::string name =
      shared ? "korvald-pairwell-" + std::to_string(::geteuid()) : "korvald-pairwell";
  path_ = base / name;
  // EEXIST is fine because the root is reused across runs; what it actually is gets checked
  // through the descriptor below.
  if (::mkdirat(baseFolder.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    int error = errno;
    throwSystemError(error, "无法创建存放解压文件的文件夹" + quoted(path_));
  }
  // kFolderFlags carries O_NOFOLLOW and O_DIRECTORY, so a link or a file under this name fails
  // here instead of being entered.
  folder_ = UniqueFd(::openat(baseFolder.get(), name.c_str(), kFolderFlags));
  if (!folder_.valid()) {
    int error = errno;
    struct stat found {};
    // errno alone may not tell a link from something that is not a folder, so the entry itself is
    // looked at without following it.
    bool link = ::fstatat(baseFolder.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(found.st_mode);
    if (link || error == ELOOP) {
      throw Error("拒绝使用存放解压文件的文件夹" + quoted(path_) + "：它是一个符号链接", ELOOP);
    }
    if (error == ENOTDIR) {
      throw Error("拒绝使用存放解压文件的文件夹" + quoted(path_) + "：它不是文件夹", error);
    }
    throwSystemError(error, "无法打开存放解压文件的文件夹" + quoted(path_));
  }
  // Checked on the open folder, so nothing can be swapped in between the check and the use.
  if (::fstat(folder_.get(), &status) != 0) {
    int error = errno;
    throwSystemError(error, "无法打开存放解压文件的文件夹" + quoted(path_));
  }
  // In a shared base, another user could have made this name first; such a folder is refused.
  if (status.st_uid != ::geteuid()) {
    throw Error("拒绝使用存放解压文件的文件夹" + quoted(path_) + "：它属于其他用户", EPERM);
  }
  // All permission bits are compared, including setuid, setgid and sticky: 0755 is narrowed to
  // 0700, while 0700 is left alone.
  if ((status.st_mode & 07777) != 0700 && ::fchmod(folder_.get(), 0700) != 0) {
    int error = errno;
    throwSystemError(error, "无法把存放解压文件的文件夹" + quoted(path_) + "设为仅自己可用");
  }
}

void LockedFolder::release() noexcept {
  // exchange hands the real descriptor to exactly one caller, so concurrent calls close it once,
  // and closing it lifts the flock held through it.
  int folder = folder_.exchange(-1);
  if (folder >= 0) {
    ::close(folder);
  }
}

std::shared_ptr<LockedFolder> newLockedFolder(const ExtractionRoot& root) {
  // A shared lock on the root keeps out anyone removing abandoned folders until the new folder is
  // locked: between mkdir and flock it would look abandoned.
  ScopedFlock making(root.descriptor(), LOCK_SH);
  // Up to 8 name clashes are retried with fresh names; a ninth EEXIST, or any other error, throws.
  for (int attempt = 0;; ++attempt) {
    std::string name = randomUuidText();
    FileLocation path = root.path() / name;
    if (::mkdirat(root.descriptor(), name.c_str(), 0700) != 0) {
      int error = errno;
      if (error == EEXIST && attempt < 8) {
        continue;
      }
      throwSystemError(error, "无法创建解压用的文件夹" + quoted(path));
    }
    UniqueFd folder(::openat(root.descriptor(), name.c_str(), kFolderFlags));
    // A held lock on a brand-new folder would mean another process took it, so this call does not
    // wait for it.
    if (!folder.valid() || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      // The half-made folder is removed before throwing; its descriptor, if any, closes as
      // `folder` leaves scope.
      removeItemIgnoringFailure(root.descriptor(), name);
      throwSystemError(error, "无法打开解压用的文件夹" + quoted(path));
    }
    // The shared root lock is released with `making` only after this folder's own lock is held, so
    // a sweep that starts now finds the folder locked.
    return std::make_shared<LockedFolder>(std::move(path), std::move(folder));
  }
}

void removeAbandonedFolders(const ExtractionRoot& root, const Cancellation* cancellation) {
  // Each claimed folder keeps its open, locked descriptor until the end of this call, so no other
  // sweep can claim it meanwhile.
  struct Abandoned {
    std::string name;
    UniqueFd lock;
  };
  std::vector<Abandoned> abandoned;
  {
    // Exclusive: waits for every newLockedFolder in progress, whose shared lock covers the gap
    // between its mkdir and its flock.
    ScopedFlock sweeping(root.descriptor(), LOCK_EX);
    FolderListing listing = listingOf(root.descriptor());
    if (!listing) {
      return;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
      // Only claimed folders count toward kMostAbandonedPerRun; entries that are skipped or fail
      // to lock do not.
      if (abandoned.size() >= kMostAbandonedPerRun) {
        break;
      }
      // Only names in the randomUuidText form are candidates; anything else in the root is left
      // alone.
      if (!isUuidName(entry->d_name)) {
        continue;
      }
      UniqueFd folder(::openat(root.descriptor(), entry->d_name, kFolderFlags));
      // Holding the lock from here on keeps every other run from removing it at the same time.
      if (folder.valid() && ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0) {
        abandoned.push_back({entry->d_name, std::move(folder)});
      }
    }
  }
  // Deletion runs after the root lock is released, so new folders can be made during slow
  // removals; the claimed locks still guard these names.
  for (const Abandoned& folder : abandoned) {
    // On cancellation the remaining claims end with this call, and a later sweep can take those
    // folders.
    if (stopRequested(cancellation)) {
      return;
    }
    removeItemIgnoringFailure(root.descriptor(), folder.name);
  }
}

}  // namespace pairwell
