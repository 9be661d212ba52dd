/*
 * Tests how ExtractionRoot picks and guards the folder that extraction unpacks into below a base
 * folder. Constructing one either leaves a root of mode 0700 or throws
 * std::filesystem::filesystem_error whose message names the root and the reason it was refused.
 * The root's name gains the effective uid when the base is writable by everyone. The refusal
 * helper turns that throw into a string, so each case can compare messages. The multi-user test
 * forks children that switch to other uids, so it runs only as root.
 */
#include "scan/private_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "scan/zip_extraction.h"
#include "support/temporary_folder.h"
#include "support/zip_writer.h"

namespace pairwell {
namespace {

using ::testing::HasSubstr;
using testing::permissionsOf;
using testing::TemporaryFolder;

// Returns the message of the filesystem_error that constructing a root on `base` throws. If
// construction succeeds, the test is marked failed and an empty string comes back, so the caller's
// equality check fails too.
std::string refusal(const FileLocation& base) {
  try {
    ExtractionRoot root(base);
  } catch (const std::filesystem::filesystem_error& error) {
    return error.what();
  }
  ADD_FAILURE() << "the root was not refused";
  return {};
}

TEST(ExtractionRoot, IsNamedPerUserOnlyInAFolderEveryoneMayWriteTo) {
  struct Row {
    const char* name;
    std::filesystem::perms baseMode;
    std::string rootName;
  };
  // The per-user name appends the effective uid; for example, euid 1000 gives
  // "korvald-pairwell-1000". Both rows whose base grants write to everyone expect it, with or
  // without the sticky bit, while owner_all alone keeps the plain name.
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
    // The mode is set before construction because the root's name is chosen from the base's mode.
    std::filesystem::permissions(base.path(), row.baseMode);
    ExtractionRoot root(base.path());
    EXPECT_EQ(root.path(), base / row.rootName);
    EXPECT_EQ(permissionsOf(root.path()), 0700u);
  }
}

// The steps share one base, and each removes the previous root first: an open folder of ours, a
// symlink, a regular file, a folder owned by another uid, then a base that does not exist.
TEST(ExtractionRoot, AnOpenRootOfOursIsMadePrivateAndAnyOtherIsRefused) {
  TemporaryFolder base;
  FileLocation root = base / "korvald-pairwell";
  std::filesystem::create_directory(root);
  std::filesystem::permissions(root, std::filesystem::perms::all);
  // A temporary is enough: the tightened mode must persist on disk after the root object is gone.
  ExtractionRoot{base.path()};
  EXPECT_EQ(permissionsOf(root), 0700u);

  TemporaryFolder elsewhere;
  std::filesystem::remove(root);
  std::filesystem::create_directory_symlink(elsewhere.path(), root);
  EXPECT_EQ(refusal(base.path()),
            "拒绝使用存放解压文件的文件夹“" + root.native() + "”：它是一个符号链接");
  EXPECT_EQ(permissionsOf(elsewhere.path()), 0700u);

  std::filesystem::remove(root);
  base.write("korvald-pairwell", "a file");
  EXPECT_EQ(refusal(base.path()),
            "拒绝使用存放解压文件的文件夹“" + root.native() + "”：它不是文件夹");

  // Giving the root another owner needs chown, so this step runs only as root.
  if (::geteuid() == 0) {
    std::filesystem::remove(root);
    std::filesystem::create_directory(root);
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    EXPECT_EQ(refusal(base.path()),
              "拒绝使用存放解压文件的文件夹“" + root.native() + "”：它属于其他用户");
  }

  // A missing base fails when it is opened, before any root is examined; only the message up to
  // the path is checked.
  EXPECT_THAT(refusal(base / "missing"),
              HasSubstr("无法打开临时文件夹“" + (base / "missing").native()));
}

// Runs `work` in a child process as the user `uid`; returns its exit status.
int runAs(uid_t uid, const std::function<int()>& work) {
  pid_t child = ::fork();
  if (child == 0) {
    // Group ids are dropped before the user id, since once the uid is dropped the process may no
    // longer change its groups; 90 reports that the switch failed.
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      ::_exit(90);
    }
    // 91 stays the status when `work` throws; _exit skips the exit handlers the child inherited
    // from the parent.
    int status = 91;
    try {
      status = work();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal gives -1, which no expected status matches.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExtractionRoot, TwoUsersUnpackIntoOneStickyFolderAndNeitherCanSquatTheOther) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as two users";
  }
  // Search permission for group and others lets the other uids reach the shared folder and the zip
  // inside the test folder.
  TemporaryFolder folder;
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
  FileLocation shared = folder.makeFolder("shared");
  // Writable by everyone with the sticky bit, so each user may create a root here but may not
  // remove another user's root.
  std::filesystem::permissions(shared,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  FileLocation zip = folder / "live.zip";
  testing::writeZip(zip, {{"IMG.JPG", "photo"}, {"IMG.MOV", "movie"}});
  ::chmod(zip.c_str(), 0644);

  auto unpack = [&] {
    UnpackedArchive unpacked = ZipExtractor(shared).extract(zip);
    return std::filesystem::exists(unpacked.folder->path() / "IMG.MOV") ? 0 : 1;
  };
  const uid_t first = 65534;
  const uid_t second = 54321;
  // Both users unpack into the same shared folder, and each must get a separate root.
  EXPECT_EQ(runAs(first, unpack), 0);
  EXPECT_EQ(runAs(second, unpack), 0);
  for (uid_t uid : {first, second}) {
    struct stat status {};
    // lstat does not follow a symlink, so the check sees the root entry itself: its owner and a
    // mode of exactly 0700.
    FileLocation root = shared / ("korvald-pairwell-" + std::to_string(uid));
    ASSERT_EQ(::lstat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, uid);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
  }

  // A third user who made the second's root first keeps the second out, with a clear error,
  // rather than being handed the second's files.
  std::filesystem::remove_all(shared / ("korvald-pairwell-" + std::to_string(second)));
  EXPECT_EQ(
      runAs(12345,
            [&] {
              // The name is still free, so the sticky folder lets the third user create it and
              // open it to everyone.
              FileLocation squat = shared / ("korvald-pairwell-" + std::to_string(second));
              return ::mkdir(squat.c_str(), 0777) == 0 && ::chmod(squat.c_str(), 0777) == 0 ? 0 : 1;
            }),
      0);
  // The second user's extraction must now throw with the reason that the root belongs to another
  // user; 1 means nothing was thrown, and 2 means a different message.
  EXPECT_EQ(runAs(second,
                  [&] {
                    try {
                      unpack();
                    } catch (const std::filesystem::filesystem_error& error) {
                      return std::string(error.what()).find("它属于其他用户") != std::string::npos
                                 ? 0
                                 : 2;
                    }
                    return 1;
                  }),
            0);
}

}  // namespace
}  // namespace pairwell
