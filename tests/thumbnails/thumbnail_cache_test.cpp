#include "thumbnails/thumbnail_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QImageReader>

#include "base/percent_encoding.h"
#include "support/still_writer.h"
#include "support/temporary_folder.h"

namespace pairwell::thumbnails {
namespace {

using testing::markedPicture;

class ThumbnailCacheTest : public ::testing::Test {
 protected:
  QString qt(const FileLocation& path) { return QString::fromStdString(path.native()); }

  // Sets the file's modification time to `seconds` since 1970.
  void touch(const FileLocation& file, time_t seconds) {
    utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
  }

  testing::TemporaryFolder folder_;
  ThumbnailCache cache_{folder_ / "cache" / "thumbnails"};
};

TEST_F(ThumbnailCacheTest, NamesThumbnailsByTheMd5OfTheUri) {
  EXPECT_EQ(cache_.pathOf("file:///home/jens/photos/me.png", ThumbnailSize::large),
            folder_ / "cache/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(cache_.pathOf("file:///home/jens/photos/me.png", ThumbnailSize::xLarge),
            folder_ / "cache/thumbnails/x-large/c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(cache_.failurePathOf("file:///home/jens/photos/me.png"),
            folder_ / "cache/thumbnails/fail/pairwell/c6ee772d9e49320e97ec29a7eb5b1697.png");
  EXPECT_EQ(thumbnailSizeFor(256), ThumbnailSize::large);
  EXPECT_EQ(thumbnailSizeFor(400), ThumbnailSize::xLarge);
}

TEST_F(ThumbnailCacheTest, WritesAThumbnailOthersCanReadPrivatelyAndReusesIt) {
  FileLocation still = folder_ / "IMG 1.HEIC";
  testing::writeHeic(still, {markedPicture(640, 480, Qt::white), {}, 0});
  touch(still, 1797453000);
  std::optional<QImage> made = thumbnailOf(still, ThumbnailSize::large, cache_);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size(), QSize(256, 192));

  FileLocation written = cache_.pathOf(fileUri(still.native()), ThumbnailSize::large);
  QImage png(qt(written));
  EXPECT_EQ(png.text("Thumb::URI").toStdString(),
            "file://" + folder_.path().native() + "/IMG%201.HEIC");
  EXPECT_EQ(png.text("Thumb::MTime"), "1797453000");
  EXPECT_EQ(testing::permissionsOf(written), 0600u);
  EXPECT_EQ(testing::permissionsOf(written.parent_path()), 0700u);
  EXPECT_EQ(testing::permissionsOf(written.parent_path().parent_path()), 0700u);
  // Only the thumbnail is left: no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(written.parent_path()), {}), 1);

  // The still can no longer be decoded, yet its thumbnail is there: no decoding at all.
  std::filesystem::resize_file(still, 10);
  touch(still, 1797453000);
  std::optional<QImage> cached = thumbnailOf(still, ThumbnailSize::large, cache_);
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->size(), QSize(256, 192));
}

TEST_F(ThumbnailCacheTest, AThumbnailOfAnotherTimeOrUriIsStale) {
  FileLocation still = folder_ / "a.JPG";
  testing::writeJpeg(still, markedPicture(600, 400, Qt::white));
  touch(still, 1000);
  std::optional<ThumbnailKey> key = thumbnailKeyOf(still);
  ASSERT_TRUE(key);
  cache_.store(*key, ThumbnailSize::large, markedPicture(30, 20, Qt::green));
  EXPECT_TRUE(cache_.find(*key, ThumbnailSize::large));
  EXPECT_FALSE(cache_.find({key->uri, 1001}, ThumbnailSize::large));
  EXPECT_FALSE(cache_.find(*key, ThumbnailSize::xLarge));
  // Changed since: made again from the still.
  touch(still, 2000);
  std::optional<QImage> made = thumbnailOf(still, ThumbnailSize::large, cache_);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size(), QSize(256, 170));
}

TEST_F(ThumbnailCacheTest, AThumbnailAnotherProgramWroteWithCompressedTextsIsReused) {
  FileLocation still =
      folder_.write("a rather long name that makes the uri long.JPG", "not decodable");
  std::optional<ThumbnailKey> key = thumbnailKeyOf(still);
  FileLocation path = cache_.pathOf(key->uri, ThumbnailSize::large);
  std::filesystem::create_directories(path.parent_path());
  // Qt stores texts longer than 40 characters compressed (zTXt).
  QImage foreign = markedPicture(256, 128, Qt::blue);
  foreign.setText("Thumb::URI", QString::fromStdString(key->uri));
  foreign.setText("Thumb::MTime", QString::number(key->modified));
  ASSERT_TRUE(foreign.save(qt(path), "PNG"));
  std::optional<QImage> found = thumbnailOf(still, ThumbnailSize::large, cache_);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), QSize(256, 128));
}

TEST_F(ThumbnailCacheTest, AStillThatCannotBeDecodedIsRecordedAndNotTriedAgain) {
  FileLocation still = folder_.write("broken.HEIC", "not a picture");
  EXPECT_FALSE(thumbnailOf(still, ThumbnailSize::large, cache_));
  std::optional<ThumbnailKey> key = thumbnailKeyOf(still);
  EXPECT_EQ(cache_.failureOf(*key), "文件已损坏");
  EXPECT_EQ(QImage(qt(cache_.failurePathOf(key->uri))).text("Thumb::URI").toStdString(), key->uri);
  EXPECT_FALSE(std::filesystem::exists(cache_.pathOf(key->uri, ThumbnailSize::large)));
  // Once it changes, it is tried again.
  testing::writeJpeg(still, markedPicture(60, 40, Qt::white));
  touch(still, 5000);
  EXPECT_FALSE(cache_.failureOf(*thumbnailKeyOf(still)));
}

}  // namespace
}  // namespace pairwell::thumbnails
