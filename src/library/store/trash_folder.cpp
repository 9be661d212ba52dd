#include "library/store/trash_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "base/percent_encoding.h"
#include "platform/user_folders.h"

namespace pairwell::photos {
namespace {

bool isOwnRealFolder(const FileLocation& folder) {
  struct stat status {};
  return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid();
}

// Makes `folder` (mode 0700) when missing; whether it is now a folder of this user's, no link.
bool makeOwnFolder(const FileLocation& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  return isOwnRealFolder(folder);
}

// Makes `folder` and its missing parents, each mode 0700.
bool makeOwnFolders(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    return S_ISDIR(status.st_mode);
  }
  FileLocation parent = folder.parent_path();
  if (parent != folder && !parent.empty() && !makeOwnFolders(parent)) {
    return false;
  }
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The Trash folder `folder` with its two folders, when they are (or could be made) this user's.
bool prepare(const TrashFolder& trash) {
  return makeOwnFolder(trash.folder) && makeOwnFolder(trash.files()) && makeOwnFolder(trash.info());
}

// The highest folder above `file` on the same file system: the top of its mount.
FileLocation mountTopOf(const FileLocation& file, dev_t device) {
  FileLocation top = file.parent_path();
  while (top.has_relative_path()) {
    struct stat status {};
    FileLocation parent = top.parent_path();
    if (::stat(parent.c_str(), &status) != 0 || status.st_dev != device) {
      break;
    }
    top = parent;
  }
  return top;
}

}  // namespace

FileLocation homeTrashFolder() {
  return userDataFolder() / "Trash";
}

TrashFolder trashFolderFor(const FileLocation& file, const FileLocation& homeTrash) {
  struct stat fileStatus {};
  if (::lstat(file.c_str(), &fileStatus) != 0) {
    throwSystemError(errno, "无法读取" + inQuotes(file.native()));
  }
  struct stat trashStatus {};
  if (makeOwnFolders(homeTrash.parent_path()) &&
      ::stat(homeTrash.parent_path().c_str(), &trashStatus) == 0 &&
      trashStatus.st_dev == fileStatus.st_dev) {
    TrashFolder home{homeTrash, {}};
    if (prepare(home)) {
      return home;
    }
    throw Error("无法使用废纸篓" + inQuotes(homeTrash.native()));
  }
  FileLocation top = mountTopOf(file, fileStatus.st_dev);
  std::string uid = std::to_string(::geteuid());
  // A shared Trash that an administrator made: a real folder with the sticky bit.
  FileLocation shared = top / ".Trash";
  struct stat sharedStatus {};
  if (::lstat(shared.c_str(), &sharedStatus) == 0 && S_ISDIR(sharedStatus.st_mode) &&
      (sharedStatus.st_mode & S_ISVTX) != 0) {
    TrashFolder inShared{shared / uid, top};
    if (prepare(inShared)) {
      return inShared;
    }
  }
  TrashFolder own{top / (".Trash-" + uid), top};
  if (prepare(own)) {
    return own;
  }
  throw Error("无法在" + inQuotes(top.native()) + "所在的磁盘上找到或创建废纸篓");
}

std::string trashInfoText(const TrashFolder& trash, const FileLocation& original,
                          std::time_t deletedAt) {
  std::string path = trash.relativeTo.empty()
                         ? original.native()
                         : original.lexically_relative(trash.relativeTo).native();
  struct tm local {};
  ::localtime_r(&deletedAt, &local);
  char date[80];
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return "[Trash Info]\nPath=" + percentEncoded(path, kPathUnreserved) + "\nDeletionDate=" + date +
         "\n";
}

}  // namespace pairwell::photos
