#include "base/deep_path.h"

#include <fcntl.h>
#include <limits.h>

#include <cerrno>
#include <string>

namespace pairwell {
namespace {

// Each piece handed to one openat call stays well below PATH_MAX.
constexpr std::size_t kPieceLimit = PATH_MAX / 2;

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  return path;
}

// Walks the folders of `folders` (a path without its last component, possibly empty) from `start`
// in pieces shorter than kPieceLimit, cut at slashes.
UniqueFd walkFolders(int start, std::string_view folders) {
  UniqueFd current;
  int at = start;
  while (!folders.empty()) {
    std::size_t cut = folders.size();
    if (cut > kPieceLimit) {
      cut = folders.rfind('/', kPieceLimit);
      if (cut == std::string_view::npos || cut == 0) {
        // One component longer than the piece limit is longer than any file name may be.
        errno = ENAMETOOLONG;
        return UniqueFd();
      }
    }
    std::string piece(folders.substr(0, cut));
    UniqueFd next(::openat(at, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid()) {
      return UniqueFd();
    }
    current = std::move(next);
    at = current.get();
    folders.remove_prefix(cut);
    while (!folders.empty() && folders.front() == '/') {
      folders.remove_prefix(1);
    }
  }
  if (!current.valid()) {
    current = UniqueFd(::openat(start, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  return current;
}

}  // namespace

ParentAndName openParentAtAnyDepth(std::string_view path) {
  path = withoutTrailingSlashes(path);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return {UniqueFd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)), path};
  }
  std::string_view name = path.substr(slash + 1);
  std::string_view folders = path.substr(0, slash);
  if (path.front() == '/') {
    UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
      return {UniqueFd(), name};
    }
    while (!folders.empty() && folders.front() == '/') {
      folders.remove_prefix(1);
    }
    if (folders.empty()) {
      return {std::move(root), name};
    }
    return {walkFolders(root.get(), folders), name};
  }
  return {walkFolders(AT_FDCWD, folders), name};
}

UniqueFd openAtAnyDepth(std::string_view path, int flags, mode_t mode) {
  if (path.size() < PATH_MAX) {
    std::string text(path);
    return UniqueFd(::open(text.c_str(), flags, mode));
  }
  ParentAndName location = openParentAtAnyDepth(path);
  if (!location.parent.valid()) {
    return UniqueFd();
  }
  std::string name(location.name);
  return UniqueFd(::openat(location.parent.get(), name.c_str(), flags, mode));
}

}  // namespace pairwell
