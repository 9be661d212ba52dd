/*
 * Tests how FileLocation paths are split, standardized and made absolute.
 */
#include "base/file_location.h"

#include <gtest/gtest.h>

namespace pairwell {
namespace {

TEST(FileLocation, SplitsFileNamesIntoBaseNameAndExtension) {
  struct Row {
    const char* path;
    const char* lastComponent;
    const char* extension;
    const char* base;
  };
  // The extension is what follows the last dot of the last component. A leading dot alone and ".."
  // give none, a trailing dot is dropped from the base but gives no extension, a trailing slash is
  // ignored, and non-UTF-8 bytes pass through untouched.
  const Row rows[] = {
      {"/p/IMG_0001.HEIC", "IMG_0001.HEIC", "HEIC", "IMG_0001"},
      {"/p/IMG_1.live.MOV", "IMG_1.live.MOV", "MOV", "IMG_1.live"},
      {"/p/README", "README", "", "README"},
      {"/p/.jpg", ".jpg", "", ".jpg"},
      {"/p/a.", "a.", "", "a"},
      {"/p/photos/", "photos", "", "photos"},
      {"/p/album.zip", "album.zip", "zip", "album"},
      {"/p/..", "..", "", ".."},
      {"/p/\xff\xfe.jpg", "\xff\xfe.jpg", "jpg", "\xff\xfe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(lastPathComponent(row.path), row.lastComponent);
    EXPECT_EQ(pathExtension(row.path), row.extension);
    EXPECT_EQ(baseName(row.path), row.base);
  }
}

TEST(FileLocation, StandardizingResolvesDotComponentsOnly) {
  // Only "." and ".." components are resolved: doubled and trailing slashes go, ".." at the root
  // stays there, case is kept, and "..b" is an ordinary name.
  EXPECT_EQ(standardized("/a/./b/../c/x.jpg"), FileLocation("/a/c/x.jpg"));
  EXPECT_EQ(standardized("/a//b/"), FileLocation("/a/b"));
  EXPECT_EQ(standardized("/../x.jpg"), FileLocation("/x.jpg"));
  EXPECT_EQ(standardized("/A/x.jpg"), FileLocation("/A/x.jpg"));
  EXPECT_EQ(standardized("/a/.hidden/../x.jpg"), FileLocation("/a/x.jpg"));
  EXPECT_EQ(standardized("/a/..b/x.jpg"), FileLocation("/a/..b/x.jpg"));
  EXPECT_EQ(standardized("/"), FileLocation("/"));
}

TEST(FileLocation, RelativePathsAreTakenAgainstTheWorkingFolder) {
  // Relative paths are joined to the working folder as written, without resolving "..", and a name
  // starting with dashes counts as a name, not an option.
  FileLocation here = std::filesystem::current_path();
  EXPECT_EQ(fileLocationFromPath("/abs/x"), FileLocation("/abs/x"));
  EXPECT_EQ(fileLocationFromPath("photos"), here / "photos");
  EXPECT_EQ(fileLocationFromPath("--scan"), here / "--scan");
  EXPECT_EQ(fileLocationFromPath("../x"), here / "../x");
  EXPECT_EQ(fileLocationFromPath(""), here);
}

}  // namespace
}  // namespace pairwell
