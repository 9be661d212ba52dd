/*
 * Tests PhotosImporter over a DiskPhotoLibrary. Pairs are copied into a day folder; each movie is
 * renamed after its still's stem and the sources are left untouched. Files keep their sources'
 * modification time, and the day folder follows that time. When a folder cannot be written, the
 * error text names that folder and the reason. importInto makes a fresh library and importer for
 * each call, then runs the main queue on this thread until the result arrives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <functional>
#include <optional>
#include <thread>

#include "library/photos_importer.h"
#include "library/store/change_set.h"
#include "library/store/disk_photo_library.h"
#include "library/store/test_files.h"
#include "media/local_clock.h"
#include "platform/queues/run_loop_queue.h"
#include "support/workers.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using testing::readFile;
using testing::treeOf;
using testing::writeFile;

// The writer over the real on-disk library, with this thread running the main queue.
class PhotosImporterOnDiskTest : public ::testing::Test {
 protected:
  // A new library per call, so each row of a test can point at its own folder.
  ImportResult importInto(const FileLocation& libraryFolder, std::vector<LivePhotoPair> pairs) {
    photos::DiskPhotoLibrary library(libraryFolder, testing::workers());
    PhotosImporter importer(library, mainQueue_);
    std::optional<ImportResult> result;
    std::thread::id deliveredOn;
    importer.importPairs(std::move(pairs), [&](ImportResult delivered) {
      deliveredOn = std::this_thread::get_id();
      result = std::move(delivered);
    });
    // Allows up to 30 seconds; done means the result arrived rather than the wait timing out.
    EXPECT_EQ(mainQueue_.runUntil([&] { return result.has_value(); }, std::chrono::seconds(30)),
              queues::RunLoopQueue::Outcome::done);
    // The result must be delivered on the main queue, which this thread runs.
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    // On a timeout the expectations above have already failed; success(-1) only gives the caller
    // something to return.
    return result.value_or(ImportResult::success(-1));
  }

  testing::TemporaryFolder temporary_;
  FileLocation sources_ = temporary_.path() / "in";
  queues::RunLoopQueue mainQueue_;
};

TEST_F(PhotosImporterOnDiskTest, WritesPairsAsLivePhotosAndLeavesSourcesAlone) {
  writeFile(sources_ / "IMG_1.JPG", "jpeg one");
  writeFile(sources_ / "IMG_1.MOV", "movie one");
  writeFile(sources_ / "b.heic", "heic two");
  writeFile(sources_ / "clip.mov", "movie two");
  FileLocation library = temporary_.path() / "Pictures" / "Pairwell";

  // The third field is optional: the first pair has none, the second a string.
  ImportResult result =
      importInto(library, {{sources_ / "IMG_1.JPG", sources_ / "IMG_1.MOV", std::nullopt},
                           {sources_ / "b.heic", sources_ / "clip.mov", std::string("3F2504E0")}});

  ASSERT_TRUE(result.succeeded()) << result.errorDescription();
  EXPECT_EQ(result.count(), 2);
  std::string day = testing::today();
  // clip.mov is stored as b.mov, taking the still's stem and keeping the movie's extension;
  // folders are listed with a trailing slash.
  EXPECT_THAT(testing::libraryTreeOf(library),
              ElementsAre(day + "/", day + "/IMG_1.JPG", day + "/IMG_1.MOV", day + "/b.heic",
                          day + "/b.mov"));
  EXPECT_EQ(readFile(library / day / "b.mov"), "movie two");
  EXPECT_THAT(treeOf(sources_), ElementsAre("IMG_1.JPG", "IMG_1.MOV", "b.heic", "clip.mov"));
  EXPECT_EQ(readFile(sources_ / "clip.mov"), "movie two");
}

TEST_F(PhotosImporterOnDiskTest, ADenialNamesTheFolderThatCannotBeWrittenAndWhy) {
  struct Row {
    const char* name;
    // Prepares the folders below the temporary one; returns the library folder.
    std::function<FileLocation(const FileLocation&)> prepare;
    // The folder the text names, below the temporary one.
    std::string named;
    const char* reason;
  };
  // 0555 lets the folder be listed and entered but nothing be created inside it.
  auto readOnly = [](const FileLocation& folder) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0555);
  };
  const std::string day = testing::today();
  const Row rows[] = {
      {"a read-only Pictures folder, where the library would be made",
       [&](const FileLocation& root) {
         readOnly(root / "Pictures");
         return root / "Pictures" / "Pairwell";
       },
       "Pictures", "没有权限"},
      {"a read-only library folder",
       [&](const FileLocation& root) {
         readOnly(root / "Pictures" / "Pairwell");
         return root / "Pictures" / "Pairwell";
       },
       "Pictures/Pairwell", "没有权限"},
      {"a read-only day folder",
       [&](const FileLocation& root) {
         // Only the day folder is locked, so the library itself exists and the failure comes one
         // level down.
         readOnly(root / "Pairwell" / day);
         return root / "Pairwell";
       },
       "Pairwell/" + day, "没有权限"},
      {"a file where a folder must go",
       [&](const FileLocation& root) {
         // A plain file named Pictures means Pictures/Pairwell cannot be created; the text names
         // that library path.
         writeFile(root / "Pictures", "not a folder");
         return root / "Pictures" / "Pairwell";
       },
       "Pictures/Pairwell", "路径中有一项不是文件夹"},
  };
  writeFile(sources_ / "a.jpg", "jpeg");
  writeFile(sources_ / "a.mov", "movie");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::TemporaryFolder root;
    // Each row gets a fresh root, and Pictures is set back to 0755 afterwards so the temporary
    // folder can be removed.
    FileLocation library = row.prepare(root.path());

    ImportResult result =
        importInto(library, {{sources_ / "a.jpg", sources_ / "a.mov", std::nullopt}});

    EXPECT_EQ(result.errorDescription(), "没有获得“照片”写入权限。无法写入文件夹“" +
                                             (root.path() / row.named).native() + "”：" +
                                             row.reason + "。");
    // Only folders may exist in the library, proving no file was written before the failure.
    EXPECT_THAT(testing::libraryTreeOf(library), ::testing::Each(::testing::EndsWith("/")));
    ::chmod((root.path() / "Pictures").c_str(), 0755);
  }
}

TEST_F(PhotosImporterOnDiskTest, LibraryFilesKeepTheirSourcesModificationTimeAndAreFiledByIt) {
  writeFile(sources_ / "IMG_1.JPG", "jpeg one");
  writeFile(sources_ / "IMG_1.MOV", "movie one");
  // Sets both access and modification time to 1500000000 s plus 250000000 ns.
  const timespec taken[2] = {{1500000000, 250000000}, {1500000000, 250000000}};
  for (const char* name : {"IMG_1.JPG", "IMG_1.MOV"}) {
    // Flags 0 follow symbolic links; with AT_FDCWD, a relative path would resolve from the working
    // directory.
    ASSERT_EQ(::utimensat(AT_FDCWD, (sources_ / name).c_str(), taken, 0), 0);
  }
  FileLocation library = temporary_.path() / "Pictures" / "Pairwell";

  ImportResult result =
      importInto(library, {{sources_ / "IMG_1.JPG", sources_ / "IMG_1.MOV", std::nullopt}});

  ASSERT_TRUE(result.succeeded()) << result.errorDescription();
  for (const char* name : {"IMG_1.JPG", "IMG_1.MOV"}) {
    SCOPED_TRACE(name);
    struct stat status {};
    // Without a capture date of its own, the still was taken when it was last changed.
    std::string day = isoDayText(calendarDayOf(media::localClockReading(1500000000)));
    ASSERT_EQ(::stat((library / day / name).c_str(), &status), 0);
    // Both seconds and nanoseconds must survive the copy.
    EXPECT_EQ(status.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(status.st_mtim.tv_nsec, 250000000);
  }
}

}  // namespace
}  // namespace pairwell
