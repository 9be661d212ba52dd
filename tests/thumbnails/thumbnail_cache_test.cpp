/*
 * Tests the thumbnail cache: where entries live, how thumbnailOf reuses, makes or records a
 * failure for a still, and what it does with files that are not its own. The fixture roots a
 * ThumbnailCache in a temporary folder and sets modification times by hand, because an entry is
 * valid only for the URI and modification time in its ThumbnailKey.
 */
#include "thumbnails/thumbnail_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QImageReader>

#include <functional>

#include "base/percent_encoding.h"
#include "support/special_files.h"
#include "support/still_writer.h"
#include "support/temporary_folder.h"

namespace pairwell::thumbnails {
namespace {

using testing::markedPicture;

class ThumbnailCacheTest : public ::testing::Test {
 protected:
  // Converts a location to a QString so that Qt's QImage can load the PNGs the cache wrote.
  QString qt(const FileLocation& path) { return QString::fromStdString(path.native()); }

  // Sets the file's modification time to `seconds` since 1970.
  void touch(const FileLocation& file, time_t seconds) {
    // utimbuf holds the access time and then the modification time, and both are set to `seconds`.
    utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
  }

  testing::TemporaryFolder folder_;
  // Declared after folder_, so it is built once the folder exists, because its root is derived
  // from folder_.
  ThumbnailCache cache_{folder_ / "cache" / "thumbnails"};
};

// The same URI gives the same hash name in large, x-large and fail/pairwell. A longest side of 256
// maps to large and 400 maps to xLarge.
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

// A 640 x 480 still is made into a 256 x 192 large thumbnail.
TEST_F(ThumbnailCacheTest, WritesAThumbnailOthersCanReadPrivatelyAndReusesIt) {
  FileLocation still = folder_ / "IMG 1.HEIC";
  testing::writeHeic(still, {markedPicture(640, 480, Qt::white), {}, 0});
  touch(still, 1797453000);
  std::optional<QImage> made = thumbnailOf(still, ThumbnailSize::large, cache_);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->size(), QSize(256, 192));

  FileLocation written = cache_.pathOf(fileUri(still.native()), ThumbnailSize::large);
  QImage png(qt(written));
  // The space in the name is stored as %20 in the URI text, and the time is stored as decimal
  // seconds.
  EXPECT_EQ(png.text("Thumb::URI").toStdString(),
            "file://" + folder_.path().native() + "/IMG%201.HEIC");
  EXPECT_EQ(png.text("Thumb::MTime"), "1797453000");
  // The thumbnail must be 0600 and both folders above it 0700.
  EXPECT_EQ(testing::permissionsOf(written), 0600u);
  EXPECT_EQ(testing::permissionsOf(written.parent_path()), 0700u);
  EXPECT_EQ(testing::permissionsOf(written.parent_path().parent_path()), 0700u);
  // Only the thumbnail is left: no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(written.parent_path()), {}), 1);

  // The still can no longer be decoded, yet its thumbnail is there: no decoding at all.
  std::filesystem::resize_file(still, 10);
  // resize_file changes the modification time, so it is set back. The key then matches the stored
  // thumbnail, and only a cache hit can succeed, because the 10-byte still cannot be decoded.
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
  // A 30 x 20 picture is stored, so a hit is known to come from the cache. Another modification
  // time (1001) or another size must miss.
  cache_.store(*key, ThumbnailSize::large, markedPicture(30, 20, Qt::green));
  EXPECT_TRUE(cache_.find(*key, ThumbnailSize::large));
  EXPECT_FALSE(cache_.find({key->uri, 1001}, ThumbnailSize::large));
  EXPECT_FALSE(cache_.find(*key, ThumbnailSize::xLarge));
  // Changed since: made again from the still.
  touch(still, 2000);
  std::optional<QImage> made = thumbnailOf(still, ThumbnailSize::large, cache_);
  ASSERT_TRUE(made);
  // Made again from the 600 x 400 still: 400 x 256 / 600 is 170.67, and the expected height is
  // 170.
  EXPECT_EQ(made->size(), QSize(256, 170));
}

// The still is undecodable, so the 256 x 128 result can only come from the PNG another program
// wrote.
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
  // The reason is kept in a PNG at failurePathOf that carries the still's URI, and no thumbnail is
  // written in its place.
  EXPECT_EQ(cache_.failureOf(*key), "文件已损坏");
  EXPECT_EQ(QImage(qt(cache_.failurePathOf(key->uri))).text("Thumb::URI").toStdString(), key->uri);
  EXPECT_FALSE(std::filesystem::exists(cache_.pathOf(key->uri, ThumbnailSize::large)));
  // Once it changes, it is tried again.
  testing::writeJpeg(still, markedPicture(60, 40, Qt::white));
  touch(still, 5000);
  // The new modification time makes a new key, and the old failure record no longer applies to it.
  EXPECT_FALSE(cache_.failureOf(*thumbnailKeyOf(still)));
}

// Each kind of entry is put at both the thumbnail path and the failure path. thumbnailOf must
// finish within the limit, must decode the still itself, and must leave a regular file at the
// thumbnail path.
TEST_F(ThumbnailCacheTest, WhatLiesInTheCacheInsteadOfAThumbnailIsNeverReadButReplaced) {
  FileLocation still = folder_ / "a.JPG";
  testing::writeJpeg(still, markedPicture(600, 400, Qt::white));
  std::optional<ThumbnailKey> key = thumbnailKeyOf(still);
  ASSERT_TRUE(key);
  // A valid thumbnail for this very key elsewhere: a link to it is not followed either.
  FileLocation elsewhere = folder_ / "elsewhere.png";
  QImage foreign = markedPicture(64, 40, Qt::blue);
  foreign.setText("Thumb::URI", QString::fromStdString(key->uri));
  foreign.setText("Thumb::MTime", QString::number(key->modified));
  ASSERT_TRUE(foreign.save(qt(elsewhere), "PNG"));
  // Made once, before the rows, as the target of the "a link to a FIFO" row.
  testing::makeFifo(folder_ / "fifo");
  struct Row {
    const char* name;
    std::function<void(const FileLocation&)> make;
  } rows[] = {
      {"a FIFO", [](const FileLocation& at) { testing::makeFifo(at); }},
      {"a socket", [](const FileLocation& at) { testing::makeSocket(at); }},
      {"a link to a FIFO",
       [this](const FileLocation& at) { std::filesystem::create_symlink(folder_ / "fifo", at); }},
      {"a link to a device that never ends",
       [](const FileLocation& at) { std::filesystem::create_symlink("/dev/zero", at); }},
      {"a link to a thumbnail elsewhere",
       [&](const FileLocation& at) { std::filesystem::create_symlink(elsewhere, at); }},
  };
  FileLocation thumbnail = cache_.pathOf(key->uri, ThumbnailSize::large);
  FileLocation failure = cache_.failurePathOf(key->uri);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::create_directories(thumbnail.parent_path());
    std::filesystem::create_directories(failure.parent_path());
    row.make(thumbnail);
    row.make(failure);
    std::optional<QImage> made;
    bool decoded = false;
    ASSERT_TRUE(testing::returnsWithin(
        [&] { made = thumbnailOf(still, ThumbnailSize::large, cache_, &decoded); }));
    ASSERT_TRUE(made);
    // The elsewhere PNG matches this key, so following the link would have given a cache hit and
    // left decoded false.
    EXPECT_TRUE(decoded);
    EXPECT_EQ(made->size(), QSize(256, 170));
    // The fresh thumbnail took the entry's place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(thumbnail)));
    EXPECT_EQ(QImage(qt(thumbnail)).size(), QSize(256, 170));
    std::filesystem::remove(thumbnail);
    std::filesystem::remove(failure);
  }
  // Replacing the link must not have written through it: the 64 x 40 picture elsewhere is
  // unchanged.
  EXPECT_EQ(QImage(qt(elsewhere)).size(), QSize(64, 40));
}

TEST_F(ThumbnailCacheTest, AStillThatIsNoRegularFileGetsNoThumbnailAndSaysWhy) {
  testing::makeFifo(folder_ / "IMG_1.HEIC");
  // Starts engaged, so the EXPECT_FALSE below proves thumbnailOf cleared it.
  std::optional<QImage> made = QImage();
  std::string whyNot;
  ASSERT_TRUE(testing::returnsWithin([&] {
    made = thumbnailOf(folder_ / "IMG_1.HEIC", ThumbnailSize::large, cache_, nullptr, &whyNot);
  }));
  EXPECT_FALSE(made);
  EXPECT_EQ(whyNot, "不是普通文件");
  // Told again from the failure record, without opening the still.
  std::filesystem::remove(folder_ / "IMG_1.HEIC");
  testing::makeFifo(folder_ / "IMG_1.HEIC");
  whyNot.clear();
  EXPECT_FALSE(thumbnailOf(folder_ / "IMG_1.HEIC", ThumbnailSize::large, cache_, nullptr, &whyNot));
  EXPECT_EQ(whyNot, "不是普通文件");
}

TEST_F(ThumbnailCacheTest, OpaqueThumbnailsAreStoredWithoutAnAlphaChannel) {
  QImage translucent(40, 30, QImage::Format_ARGB32);
  translucent.fill(QColor(0, 0, 255, 128));
  struct Row {
    const char* name;
    QImage image;
    bool alpha;
  } rows[] = {
      {"an opaque picture", markedPicture(40, 30, Qt::white), false},
      {"an opaque picture in a format with alpha",
       markedPicture(40, 30, Qt::white).convertToFormat(QImage::Format_RGBA8888), false},
      {"an opaque picture with a fourth byte of nothing",
       markedPicture(40, 30, Qt::white).convertToFormat(QImage::Format_RGBX8888), false},
      {"a translucent picture", translucent, true},
  };
  // Each row's URI comes from its name, so the four entries never share a cache file.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ThumbnailKey key{"file:///photos/" + std::string(row.name), 1000};
    cache_.store(key, ThumbnailSize::large, row.image);
    std::optional<QImage> found = cache_.find(key, ThumbnailSize::large);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->hasAlphaChannel(), row.alpha);
    // Both opaque and translucent pixels must come back exactly as stored.
    EXPECT_EQ(found->pixel(30, 20), row.image.pixel(30, 20));
  }
}

// Only files named like ours, "<name>.png.pairwell-" plus six characters, inside large or
// fail/pairwell and an hour old, are removed. A fresh one, a plain thumbnail, another suffix,
// another program's failure folder and a seven-character suffix all stay.
TEST_F(ThumbnailCacheTest, StaleTemporariesOfOurOwnAreSweptAndNothingElse) {
  FileLocation large = folder_.makeFolder("cache/thumbnails/large");
  FileLocation failures = folder_.makeFolder("cache/thumbnails/fail/pairwell");
  FileLocation others = folder_.makeFolder("cache/thumbnails/fail/another-program");
  const time_t anHourAgo = ::time(nullptr) - 3600;
  struct Row {
    const char* name;
    FileLocation file;
    time_t modified;
    bool swept;
  } rows[] = {
      {"ours, an hour old", large / "0123abcd.png.pairwell-Ab12Cd", anHourAgo, true},
      {"ours, in the failures", failures / "0123abcd.png.pairwell-Zz99yY", anHourAgo, true},
      {"ours, being written", large / "4567ef01.png.pairwell-Qw3rty", ::time(nullptr), false},
      {"a thumbnail", large / "0123abcd.png", anHourAgo, false},
      {"another program's temporary", large / "0123abcd.png.XYZ123", anHourAgo, false},
      {"in another program's failures", others / "0123abcd.png.pairwell-Ab12Cd", anHourAgo, false},
      {"ours in name only, too long", large / "0123abcd.png.pairwell-Ab12Cd3", anHourAgo, false},
  };
  for (const Row& row : rows) {
    // The path is made relative to the folder before writing, and touch then gives each file its
    // age.
    folder_.write(row.file.lexically_relative(folder_.path()).native(), "half a png");
    touch(row.file, row.modified);
  }
  cache_.sweepStaleTemporaries();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::filesystem::exists(row.file), !row.swept);
  }
}

}  // namespace
}  // namespace pairwell::thumbnails
