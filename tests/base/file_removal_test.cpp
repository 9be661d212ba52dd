/*
 * Tests removeItemIgnoringFailure on trees it must enter despite their permissions, through
 * symbolic links it must not follow, and deeper than both the path length limit and the number of
 * open descriptors.
 */
#include "base/file_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/temporary_folder.h"

namespace pairwell {
namespace {

using testing::TemporaryFolder;

TEST(FileRemoval, RemovesLockedUpFoldersWithoutFollowingLinks) {
  TemporaryFolder folder;
  TemporaryFolder outside;
  outside.write("kept.jpg", "x");
  folder.write("tree/a.jpg", "x");
  folder.write("tree/sealed/inner/b.jpg", "x");
  folder.write("tree/readonly/c.jpg", "x");
  // Links to a folder and a file outside the tree: removal has to delete the links themselves and
  // leave outside's kept.jpg in place.
  std::filesystem::create_directory_symlink(outside.path(), folder / "tree/link");
  std::filesystem::create_symlink(outside / "kept.jpg", folder / "tree/file-link.jpg");
  // The inner folder is locked first, because once its parent has no permissions it can no longer
  // be reached to change.
  std::filesystem::permissions(folder / "tree/sealed/inner", std::filesystem::perms::none);
  std::filesystem::permissions(folder / "tree/sealed", std::filesystem::perms::none);
  std::filesystem::permissions(folder / "tree/readonly", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);

  removeItemIgnoringFailure(folder / "tree");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "tree")));
  EXPECT_TRUE(std::filesystem::exists(outside / "kept.jpg"));

  FileLocation file = folder.write("file.jpg", "x");
  removeItemIgnoringFailure(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  // A missing item must pass without a throw.
  removeItemIgnoringFailure(folder / "missing");
}

TEST(FileRemoval, RemovesATreeDeeperThanThePathLimitAndTheDescriptorLimit) {
  TemporaryFolder folder;
  UniqueFd current(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY));
  // Far more levels than descriptors a process may usually hold open, and far beyond PATH_MAX.
  for (int depth = 0; depth < 3000; ++depth) {
    ASSERT_EQ(::mkdirat(current.get(), "level", 0700), 0);
    // A temporary descriptor, closed at once, only creates the file. At depth 0 it lands in the
    // test folder itself, which the last check relies on to show that only the named item goes.
    UniqueFd(::openat(current.get(), "file.mov", O_WRONLY | O_CREAT, 0644));
    current = UniqueFd(::openat(current.get(), "level", O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(current.valid());
  }
  current.reset();
  removeItemIgnoringFailure(folder / "level");
  EXPECT_FALSE(std::filesystem::exists(folder / "level"));
  EXPECT_TRUE(std::filesystem::exists(folder / "file.mov"));
}

}  // namespace
}  // namespace pairwell
