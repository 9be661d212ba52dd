#include "library/store/staging_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "library/store/catalogue_reader.h"
#include "library/store/change_set_helpers.h"
#include "library/store/library_listing.h"
#include "support/small_disk.h"

namespace pairwell::photos {
namespace {

using testing::added;
using testing::applySet;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kept;
using testing::SourcePair;
using testing::writePair;

// A photo library on a small file system of its own, which a test can fill. Needs the right to
// mount one (root); skipped where that is not allowed.
class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!smallDisk_.mounted()) {
      GTEST_SKIP() << "no small file system can be mounted here: " << smallDisk_.whyNot();
    }
  }

  std::uint64_t freeBytes() const { return smallDisk_.freeBytes(); }

  // Writes a file that takes all the room left.
  void fill() const {
    std::ofstream filler(disk_ / "filler", std::ios::binary);
    std::string block(64 << 10, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    ASSERT_EQ(freeBytes(), 0u);
  }

  testing::TemporaryFolder temporary_;
  FileLocation in_ = temporary_.path() / "in";
  FileLocation disk_ = temporary_.path() / "disk";
  testing::SmallDisk smallDisk_{disk_.native()};
  FileLocation library_ = disk_ / "library";
};

TEST_F(FullDiskTest, ASetThatFillsTheDiskGoesWithoutWritingTheCatalogueAndFreesItAll) {
  SourcePair first = writePair(in_, "IMG_1", "photo 1", "movie 1");
  ASSERT_THAT(applySet(library_, "day", {first}), ElementsAre(added(library_ / "day", "IMG_1")));
  std::uint64_t freeBefore = freeBytes();
  std::vector<SourcePair> tooMuch;
  for (int i = 0; i < 4; ++i) {
    tooMuch.push_back(writePair(in_ / "big", "BIG_" + std::to_string(i), "photo",
                                std::string(1 << 20, static_cast<char>('a' + i))));
  }

  try {
    applySet(library_, "day", tooMuch);
    ADD_FAILURE() << "four MiB fitted on a disk of four";
  } catch (const Error& error) {
    EXPECT_EQ(error.systemError(), ENOSPC);
    EXPECT_THAT(error.what(), HasSubstr(inQuotes(library_.native())));
  }

  EXPECT_THAT(testing::leftoversIn(library_), IsEmpty());
  // Only the catalogue's own files may have grown a little.
  EXPECT_GE(freeBytes() + (64 << 10), freeBefore);
  EXPECT_THAT(applySet(library_, "day", {first, writePair(in_, "IMG_2", "photo 2", "movie 2")}),
              ElementsAre(kept(library_ / "day", "IMG_1"), added(library_ / "day", "IMG_2")));
}

TEST_F(FullDiskTest, AFullDiskStillTellsWhatIsInTheLibraryAndSaysItIsFull) {
  SourcePair first = writePair(in_, "IMG_1", "photo 1", "movie 1");
  applySet(library_, "day", {first});
  fill();

  EXPECT_THAT(applySet(library_, "day", {first}), ElementsAre(kept(library_ / "day", "IMG_1")));
  try {
    applySet(library_, "day", {writePair(in_, "IMG_2", "photo 2", "movie 2")});
    ADD_FAILURE() << "a pair was written to a full disk";
  } catch (const Error& error) {
    EXPECT_EQ(error.systemError(), ENOSPC);
    EXPECT_THAT(error.what(), HasSubstr(inQuotes(library_.native())));
  }
  EXPECT_THAT(testing::leftoversIn(library_), IsEmpty());
}

TEST_F(FullDiskTest, AFullDiskIsReadAsTheWritersReadIt) {
  applySet(library_, "day", {writePair(in_, "IMG_1", "photo 1", "movie 1")});
  // The last connection went cleanly: the catalogue's shared-memory file went with it, and a
  // reader needs a new one, for which there is no room.
  ASSERT_FALSE(std::filesystem::exists(Catalogue::fileIn(library_).native() + "-shm"));
  fill();

  std::unique_ptr<CatalogueReader> reader = CatalogueReader::open(library_);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->livePhotos().size(), 1u);
  std::vector<LibraryItem> listed = listLibrary(library_, {});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].photoName, "IMG_1.JPG");
}

}  // namespace
}  // namespace pairwell::photos
