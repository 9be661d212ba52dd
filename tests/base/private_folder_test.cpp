/*
 * Checks two things. First, that private folders are created level by level with owner-only mode
 * 0700. Second, how ExtractionRoot works below a base folder: it picks its folder name from the
 * base's permissions, tightens an existing open root of ours to 0700, and refuses a root that is a
 * symbolic link, is not a folder, is owned by another user, or sits under a base that cannot be
 * opened. Refusals are compared by their full error text, obtained through refusal().
 */
#include "base/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/error.h"
#include "support/temporary_folder.h"

namespace pairwell {
namespace {

using testing::permissionsOf;
using testing::TemporaryFolder;

// Builds a root on base and returns the message of the Error it throws. A root that is accepted is
// recorded as a test failure and yields an empty string, so the caller's comparison fails as well.
std::string refusal(const FileLocation& base) {
  try {
    ExtractionRoot root(base);
  } catch (const Error& error) {
    return error.what();
  }
  ADD_FAILURE() << "the root was not refused";
  return {};
}

TEST(PrivateFolders, AreMadeWithTheirMissingParentsForThisUserAlone) {
  TemporaryFolder folder;
  // A plain file, so the last two rows meet a file where a folder is wanted.
  folder.write("a file", "x");
  struct Row {
    const char* name;
    const char* path;
    bool folder;
  } rows[] = {
      {"a folder three levels down", "cache/thumbnails/large", true},
      {"a folder beside it", "cache/thumbnails/fail", true},
      {"a folder that is there", "cache", true},
      {"a file in the way", "a file", false},
      {"below a file", "a file/inside", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // True both for folders that are made and for one already there; false when the path itself or
    // one of its parents is a file.
    EXPECT_EQ(makePrivateFolders(folder / row.path), row.folder);
  }
  // Every level made on the way down, not only the deepest, must end up readable, writable and
  // searchable by the owner alone.
  for (const char* made : {"cache", "cache/thumbnails", "cache/thumbnails/large"}) {
    struct stat status {};
    ASSERT_EQ(::stat((folder / made).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U) << made;
  }
}

TEST(ExtractionRoot, IsNamedPerUserOnlyInAFolderEveryoneMayWriteTo) {
  struct Row {
    const char* name;
    std::filesystem::perms baseMode;
    std::string rootName;
  };
  // Below a base that others may write to, the expected name carries the effective user id, so two
  // users sharing such a base get different roots.
  const std::string perUser = "korvald-pairwell-" + std::to_string(::geteuid());
  const Row rows[] = {
      {"private base", std::filesystem::perms::owner_all, "korvald-pairwell"},
      {"shared sticky base", std::filesystem::perms::all | std::filesystem::perms::sticky_bit,
       perUser},
      {"shared base without sticky bit", std::filesystem::perms::all, perUser},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryFolder base;
    // The base's mode is set before construction, because the root's name is chosen from it.
    std::filesystem::permissions(base.path(), row.baseMode);
    ExtractionRoot root(base.path());
    EXPECT_EQ(root.path(), base / row.rootName);
    EXPECT_EQ(permissionsOf(root.path()), 0700u);
  }
}

TEST(ExtractionRoot, AnOpenRootOfOursIsMadePrivateAndAnyOtherIsRefused) {
  TemporaryFolder base;
  FileLocation root = base / "korvald-pairwell";
  std::filesystem::create_directory(root);
  // An existing root with open permissions is accepted and tightened rather than refused.
  std::filesystem::permissions(root, std::filesystem::perms::all);
  ExtractionRoot{base.path()};
  EXPECT_EQ(permissionsOf(root), 0700u);

  TemporaryFolder elsewhere;
  std::filesystem::remove(root);
  // The root is now a link to a real folder, and it is refused even though its target is a folder.
  std::filesystem::create_directory_symlink(elsewhere.path(), root);
  EXPECT_EQ(refusal(base.path()),
            "拒绝使用存放解压文件的文件夹“" + root.native() + "”：它是一个符号链接");
  EXPECT_EQ(permissionsOf(elsewhere.path()), 0700u);

  std::filesystem::remove(root);
  base.write("korvald-pairwell", "a file");
  EXPECT_EQ(refusal(base.path()),
            "拒绝使用存放解压文件的文件夹“" + root.native() + "”：它不是文件夹");

  // Changing the owner needs root rights, so this case runs only as root.
  if (::geteuid() == 0) {
    std::filesystem::remove(root);
    std::filesystem::create_directory(root);
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    EXPECT_EQ(refusal(base.path()),
              "拒绝使用存放解压文件的文件夹“" + root.native() + "”：它属于其他用户");
  }

  // A missing base fails with a different message, about opening the base itself rather than the
  // root.
  EXPECT_EQ(refusal(base / "missing"),
            "无法打开临时文件夹“" + (base / "missing").native() + "”：文件或文件夹不存在");
}

}  // namespace
}  // namespace pairwell
