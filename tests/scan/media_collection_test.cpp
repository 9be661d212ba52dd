/*
 * Checks mediaFiles, which walks a folder at every depth and returns the full paths of regular
 * files whose last extension is jpg, jpeg, heic or mov in any letter case. Entries whose names
 * start with a dot, files and folders alike, are skipped. Symbolic links are never followed inside
 * the tree, although the folder handed over may itself be a link. Missing, empty or non-folder
 * roots give an empty list, and an unreadable subfolder is passed over while the rest is still
 * listed.
 */
#include "scan/media_collection.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temporary_folder.h"

namespace pairwell {
namespace {

using ::testing::IsEmpty;
using testing::TemporaryFolder;
using ::testing::UnorderedElementsAre;

// Turns the returned paths into paths relative to root, so expectations need not know the
// temporary location. It is purely lexical.
std::vector<std::string> relativeNames(const std::vector<std::string>& files,
                                       const FileLocation& root) {
  std::vector<std::string> names;
  for (const std::string& file : files) {
    names.push_back(FileLocation(file).lexically_relative(root).string());
  }
  return names;
}

// "._IMG_0001.JPG" and ".cache/IMG3.JPG" are dropped because they start with a dot. App.app is an
// ordinary folder, so its contents are listed.
TEST(MediaFiles, CollectsMediaAtEveryDepthAndSkipsHiddenEntries) {
  TemporaryFolder folder;
  for (const char* name :
       {"IMG.JPG", "IMG.MOV", "notes.txt", ".hidden.jpg", "._IMG_0001.JPG", "sub/IMG2.heic",
        "sub/deeper/x.Jpeg", ".cache/IMG3.JPG", "App.app/IMG4.JPG"}) {
    folder.write(name, "x");
  }
  EXPECT_THAT(relativeNames(mediaFiles(folder.path()), folder.path()),
              UnorderedElementsAre("IMG.JPG", "IMG.MOV", "sub/IMG2.heic", "sub/deeper/x.Jpeg",
                                   "App.app/IMG4.JPG"));
}

// Only the last extension counts: "k.jpg.txt" is dropped, and a file named just "jpg" has no
// extension. heif, png, mp4 and m4v are not taken.
TEST(MediaFiles, SelectsByExtensionInAnyLetterCase) {
  TemporaryFolder folder;
  for (const char* name : {"a.JPG", "b.Jpeg", "c.HEIC", "d.MOV", "e.png", "f.mp4", "g.heif",
                           "h.gif", "i.zip", "j.m4v", "jpg", "k.jpg.txt"}) {
    folder.write(name, "x");
  }
  EXPECT_THAT(relativeNames(mediaFiles(folder.path()), folder.path()),
              UnorderedElementsAre("a.JPG", "b.Jpeg", "c.HEIC", "d.MOV"));
}

// A link to a file, a link to a folder, a folder named clip.mov and a FIFO named pipe.mov are all
// left out. Only the regular file remains.
TEST(MediaFiles, TakesRegularFilesOnlyAndNeverFollowsLinks) {
  TemporaryFolder folder;
  TemporaryFolder outside;
  outside.write("secret.jpg", "x");
  outside.write("album/inside.jpg", "x");
  folder.write("real.jpg", "x");
  std::filesystem::create_symlink(outside / "secret.jpg", folder / "link.jpg");
  std::filesystem::create_symlink(outside / "album", folder / "linked-album");
  folder.makeFolder("clip.mov");
  ASSERT_EQ(::mkfifo((folder / "pipe.mov").c_str(), 0600), 0);
  EXPECT_THAT(relativeNames(mediaFiles(folder.path()), folder.path()),
              UnorderedElementsAre("real.jpg"));
}

// Paths are reported under the link's name, since they are compared relative to folder /
// "shortcut".
TEST(MediaFiles, TheFolderHandedOverMayItselfBeALink) {
  TemporaryFolder folder;
  folder.write("album/a.jpg", "x");
  std::filesystem::create_symlink(folder / "album", folder / "shortcut");
  EXPECT_THAT(relativeNames(mediaFiles(folder / "shortcut"), folder / "shortcut"),
              UnorderedElementsAre("a.jpg"));
}

TEST(MediaFiles, EmptyMissingAndUnreadableFoldersYieldNothing) {
  TemporaryFolder folder;
  EXPECT_THAT(mediaFiles(folder.makeFolder("empty")), IsEmpty());
  EXPECT_THAT(mediaFiles(folder / "missing"), IsEmpty());
  // A plain file given as the root yields nothing, although the same file is listed when its
  // folder is walked below.
  EXPECT_THAT(mediaFiles(folder.write("file.jpg", "x")), IsEmpty());
  if (!testing::ignoresPermissions()) {
    folder.write("locked/a.jpg", "x");
    folder.write("open/b.jpg", "x");
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::none);
    EXPECT_THAT(relativeNames(mediaFiles(folder.path()), folder.path()),
                UnorderedElementsAre("file.jpg", "open/b.jpg"));
    // Permissions are restored so the temporary folder can be deleted afterwards.
    std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_all);
  }
}

// 300 nested "d" folders, and the one movie at the bottom must still be found.
TEST(MediaFiles, DeepNestingIsWalkedToTheBottom) {
  TemporaryFolder folder;
  std::string path;
  for (int depth = 0; depth < 300; ++depth) {
    path += "d/";
  }
  folder.write(path + "deep.mov", "x");
  EXPECT_EQ(mediaFiles(folder.path()).size(), 1u);
}

}  // namespace
}  // namespace pairwell
