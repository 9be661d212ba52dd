/*
 * Turns textual paths into absolute locations and splits the last component into a base name and
 * an extension, treating trailing slashes as absent and a leading dot as part of a hidden name.
 */
#include "scan/file_location.h"

#include <system_error>

namespace pairwell {
namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
  // Stops at one character so the root "/" survives, while "a//" becomes "a".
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
  FileLocation workingFolder = std::filesystem::current_path(error);
  if (error) {
    // Without a working folder, the relative path is kept as given rather than failing.
    return FileLocation(path);
  }
  return path.empty() ? workingFolder : workingFolder / path;
}

std::string lastPathComponent(const FileLocation& location) {
  std::string_view path = withoutTrailingSlashes(location.native());
  std::size_t slash = path.rfind('/');
  // A path with no slash is itself the name, and the root stays "/".
  if (slash == std::string_view::npos || path.size() == 1) {
    return std::string(path);
  }
  return std::string(path.substr(slash + 1));
}

namespace {

// Where the dot before the extension stands, or npos. A leading dot starts a hidden name, not an
// extension; "." and ".." have none either.
std::size_t extensionDot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // "a.tar.gz" gives extension "gz" and base name "a.tar", and "name." has an empty extension
  // after its dot.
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

std::string baseName(const FileLocation& location) {
  std::string name = lastPathComponent(location);
  std::size_t dot = extensionDot(name);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

FileLocation standardized(const FileLocation& location) {
  return FileLocation(withoutTrailingSlashes(location.lexically_normal().native()));
}

}  // namespace pairwell
