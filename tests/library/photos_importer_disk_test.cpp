#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <thread>

#include "library/photos_importer.h"
#include "library/store/disk_change_set.h"
#include "library/store/disk_photo_library.h"
#include "library/store/test_files.h"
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
  ImportResult importInto(const FileLocation& libraryFolder, std::vector<LivePhotoPair> pairs) {
    photos::DiskPhotoLibrary library(libraryFolder, testing::workers());
    PhotosImporter importer(library, mainQueue_);
    std::optional<ImportResult> result;
    std::thread::id deliveredOn;
    importer.importPairs(std::move(pairs), [&](ImportResult delivered) {
      deliveredOn = std::this_thread::get_id();
      result = std::move(delivered);
    });
    EXPECT_EQ(mainQueue_.runUntil([&] { return result.has_value(); }, std::chrono::seconds(30)),
              queues::RunLoopQueue::Outcome::done);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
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

  ImportResult result =
      importInto(library, {{sources_ / "IMG_1.JPG", sources_ / "IMG_1.MOV", std::nullopt},
                           {sources_ / "b.heic", sources_ / "clip.mov", std::string("3F2504E0")}});

  ASSERT_TRUE(result.succeeded()) << result.errorDescription();
  EXPECT_EQ(result.count(), 2);
  std::string day = photos::importDayFolderName();
  EXPECT_THAT(testing::libraryTreeOf(library),
              ElementsAre(day + "/", day + "/IMG_1.JPG", day + "/IMG_1.MOV", day + "/b.heic",
                          day + "/b.mov"));
  EXPECT_EQ(readFile(library / day / "b.mov"), "movie two");
  EXPECT_THAT(treeOf(sources_), ElementsAre("IMG_1.JPG", "IMG_1.MOV", "b.heic", "clip.mov"));
  EXPECT_EQ(readFile(sources_ / "clip.mov"), "movie two");
}

TEST_F(PhotosImporterOnDiskTest, ReadOnlyPicturesFolderIsDenied) {
  writeFile(sources_ / "a.jpg", "jpeg");
  writeFile(sources_ / "a.mov", "movie");
  FileLocation pictures = temporary_.path() / "Pictures";
  std::filesystem::create_directories(pictures);
  ::chmod(pictures.c_str(), 0555);

  ImportResult result =
      importInto(pictures / "Pairwell", {{sources_ / "a.jpg", sources_ / "a.mov", std::nullopt}});

  EXPECT_EQ(result.errorDescription(),
            "没有获得“照片”写入权限。请到“系统设置 → 隐私与安全性 → 照片”中允许访问。");
  EXPECT_FALSE(std::filesystem::exists(pictures / "Pairwell"));
}

}  // namespace
}  // namespace pairwell
