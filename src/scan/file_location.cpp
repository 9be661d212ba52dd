#include "scan/file_location.h"

#include <system_error>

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
  FileLocation workingFolder = std::filesystem::current_path(error);
  if (error) {
    return FileLocation(path);
  }
  return path.empty() ? workingFolder : workingFolder / path;
}

std::string lastPathComponent(const FileLocation& location) {
  std::string_view path = withoutTrailingSlashes(location.native());
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) {
    return std::string(path);
  }
  return std::string(path.substr(slash + 1));
}

std::string pathExtension(const FileLocation& location) {
  std::string extension = FileLocation(lastPathComponent(location)).extension().native();
  return extension.empty() ? extension : extension.substr(1);
}

std::string baseName(const FileLocation& location) {
  return FileLocation(lastPathComponent(location)).stem().native();
}

FileLocation standardized(const FileLocation& location) {
  return FileLocation(withoutTrailingSlashes(location.lexically_normal().native()));
}

}  // namespace pairwell
