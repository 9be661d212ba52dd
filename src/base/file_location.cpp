/*
 * Derives locations, names, extensions and standardized paths from path text alone, with no file
 * system calls other than asking for the working folder. The name helpers share one trailing-slash
 * rule and one rule for where an extension dot is.
 */
#include "base/file_location.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace pairwell {
namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  return path;
}

}  // namespace

FileLocation fileLocationFromPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') {
    return FileLocation(path);
  }
  std::error_code error;
  // If the working folder cannot be read, the relative path is returned as it is.
  FileLocation workingFolder = std::filesystem::current_path(error);
  if (error) {
    return FileLocation(path);
  }
  return path.empty() ? workingFolder : workingFolder / path;
}

std::string_view lastPathComponentOf(std::string_view path) {
  path = withoutTrailingSlashes(path);
  std::size_t slash = path.rfind('/');
  // "/" is its own last component, and a path with no slash is returned whole.
  if (slash == std::string_view::npos || path.size() == 1) {
    return path;
  }
  return path.substr(slash + 1);
}

std::string lastPathComponent(const FileLocation& location) {
  return std::string(lastPathComponentOf(location.native()));
}

namespace {

// Where the dot before the extension stands, or npos. A leading dot starts a hidden name, not an
// extension; "." and ".." have none either.
std::size_t extensionDot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // "a.b.c" gives 3; ".jpg", "." and ".." give none; "name." gives 4, an empty extension and the
  // base name "name".
  return (dot == 0 || name == "..") ? std::string_view::npos : dot;
}

}  // namespace

std::string_view extensionOfName(std::string_view name) {
  std::size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string pathExtension(const FileLocation& location) {
  return std::string(extensionOfName(lastPathComponent(location)));
}

std::string_view baseNameOf(std::string_view path) {
  std::string_view name = lastPathComponentOf(path);
  std::size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string baseName(const FileLocation& location) {
  return std::string(baseNameOf(location.native()));
}

std::string standardizedPath(std::string_view path) {
  bool absolute = !path.empty() && path.front() == '/';
  // Such a path cannot hold "." or ".." components. A name like "/.hidden" also fails this test
  // and takes the slower path below, which gives the same text.
  bool alreadyStandard = absolute && path.find("/.") == std::string_view::npos &&
                         path.find("//") == std::string_view::npos &&
                         (path.size() == 1 || path.back() != '/');
  if (alreadyStandard) {
    return std::string(path);
  }
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The bound is <= so that the last component, the one after the final slash, is read too; "a/b"
  // gives "a", then "b" with end at size.
  while (start <= path.size()) {
    std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view component = path.substr(start, end - start);
    // For "../a/../../b" the kept list goes "..", "..,a", "..", "..,..", "..,..,b", giving
    // "../../b". A ".." above "/" is dropped.
    if (component == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(component);
      }
    } else if (!component.empty() && component != ".") {
      kept.push_back(component);
    }
    start = end + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    result += kept[i];
    if (i + 1 < kept.size()) {
      result += '/';
    }
  }
  // A relative path that cancels out, like "a/..", becomes ".". An absolute one keeps "/".
  return result.empty() ? "." : result;
}

FileLocation standardized(const FileLocation& location) {
  return FileLocation(standardizedPath(location.native()));
}

}  // namespace pairwell
