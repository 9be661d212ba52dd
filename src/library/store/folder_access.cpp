#include "library/store/folder_access.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace pairwell::photos {

int refusalOf(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    return errno;
  }
  if (!S_ISDIR(status.st_mode)) {
    return ENOTDIR;
  }
  struct statvfs fileSystem {};
  if (::statvfs(folder.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_RDONLY) != 0) {
    return EROFS;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return errno;
  }
  // No write permission in its mode, which the administrator alone would pass.
  return EACCES;
}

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

bool makeWritableFolder(const FileLocation& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    return isWritableFolder(folder);
  }
  if (errno != ENOENT) {
    return false;
  }
  FileLocation parent = folder.parent_path();
  if (parent == folder || parent.empty() || !makeWritableFolder(parent)) {
    return false;
  }
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    return false;
  }
  return isWritableFolder(folder);
}

}  // namespace pairwell::photos
