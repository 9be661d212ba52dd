/*
 * Tests openAtAnyDepth and openParentAtAnyDepth on a path more than twice PATH_MAX long. A file is
 * created through the absolute path, then reopened, and its parent opened, through absolute,
 * doubled-slash and working-folder-relative spellings; a missing middle folder and a parent at the
 * root finish the test.
 */
#include "base/deep_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temporary_folder.h"

namespace pairwell {
namespace {

using testing::TemporaryFolder;

// Makes `levels` nested folders of 200-character names below `root`; returns the deepest path.
std::string makeDeepFolders(const std::filesystem::path& root, int levels) {
  std::string path = root.string();
  // Each level is made and entered relative to the previous descriptor, so no single call sees the
  // full path. Sixty levels of 200 characters plus a slash add 12,060 characters.
  UniqueFd current(::open(path.c_str(), O_RDONLY | O_DIRECTORY));
  for (int i = 0; i < levels; ++i) {
    std::string name(200, static_cast<char>('a' + i % 26));
    EXPECT_EQ(::mkdirat(current.get(), name.c_str(), 0700), 0);
    current = UniqueFd(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    path += "/" + name;
  }
  return path;
}

std::string contentOf(const UniqueFd& file) {
  char buffer[64] = {};
  ssize_t count = ::pread(file.get(), buffer, sizeof buffer, 0);
  return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
}

TEST(DeepPath, OpensAndCreatesAtAnyDepthAbsoluteOrRelative) {
  TemporaryFolder folder;
  std::string deep = makeDeepFolders(folder.path(), 60);
  ASSERT_GT(deep.size(), 2u * PATH_MAX);
  struct Row {
    const char* name;
    std::string path;
  };
  // Cuts off the temporary folder's path and its slash; the result is relative to the working
  // folder only once the working folder is moved there below.
  std::string relative = deep.substr(folder.path().string().size() + 1);
  const Row rows[] = {
      {"absolute", deep + "/new.mov"},
      {"with doubled slashes", deep + "//new.mov"},
      {"relative to the working folder", relative + "/new.mov"},
  };
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  UniqueFd created = openAtAnyDepth(rows[0].path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_TRUE(created.valid());
  ASSERT_EQ(::write(created.get(), "moov", 4), 4);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UniqueFd opened = openAtAnyDepth(row.path, O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(opened.valid());
    EXPECT_EQ(contentOf(opened), "moov");
    ParentAndName place = openParentAtAnyDepth(row.path);
    ASSERT_TRUE(place.parent.valid());
    EXPECT_EQ(place.name, "new.mov");
  }
  std::filesystem::current_path(saved);

  // errno is read right after the failed open: a missing middle folder must surface as ENOENT.
  EXPECT_FALSE(openAtAnyDepth(deep + "/missing/x.mov", O_RDONLY).valid());
  EXPECT_EQ(errno, ENOENT);
  ParentAndName top = openParentAtAnyDepth("/name");
  EXPECT_TRUE(top.parent.valid());
  EXPECT_EQ(top.name, "name");
}

}  // namespace
}  // namespace pairwell
