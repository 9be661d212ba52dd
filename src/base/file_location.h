#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pairwell {

// An absolute file path. File names are bytes: they need not be valid UTF-8.
using FileLocation = std::filesystem::path;

// The location of `path`, taken against the current working folder when it is relative.
// The path is not checked for existence and "." or ".." are kept as they are.
FileLocation fileLocationFromPath(std::string_view path);

// The last path component, ignoring trailing slashes ("/a/b/" gives "b").
std::string lastPathComponent(const FileLocation& location);
std::string_view lastPathComponentOf(std::string_view path);

// The text after the last dot of the file name, without the dot; empty when there is none.
// A name that starts with its only dot (".jpg") has no extension.
std::string pathExtension(const FileLocation& location);

// The extension of a bare file name, by the same rule as `pathExtension`.
std::string_view extensionOfName(std::string_view name);

// The file name without its last dot and extension ("IMG_1.live.MOV" gives "IMG_1.live").
std::string baseName(const FileLocation& location);
std::string_view baseNameOf(std::string_view path);

// The same location with "." and ".." components resolved by text alone.
FileLocation standardized(const FileLocation& location);
std::string standardizedPath(std::string_view path);

}  // namespace pairwell
