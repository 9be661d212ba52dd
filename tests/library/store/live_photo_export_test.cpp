// Exports out of a real library in a temporary folder: the names and their numbers, the bytes and
// times of the originals, Motion Photos and stills that others can read, and a destination left as
// it was after a failure, a cancel or a kill -9.
#include "library/store/live_photo_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.h"
#include "base/error.h"
#include "base/stem_names.h"
#include "export/export_fixtures.h"
#include "library/store/change_set_helpers.h"
#include "library/store/library_listing.h"
#include "support/small_disk.h"
#include "support/workers.h"

namespace pairwell::photos {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::SourcePair;
using ::testing::StartsWith;
using testing::writePair;

// The day folder most tests fill and then look their Live Photos up in.
const std::string kDay = "2026-12-17";

// A failed stat is recorded as a non-fatal failure naming the file, and the zeroed status then
// gives a zero time rather than ending the test.
struct timespec modificationTime(const FileLocation& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return status.st_mtim;
}

// Both seconds and nanoseconds must match, so an export that kept only whole seconds of a time
// fails the check.
bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Uses the library_, in_ and temporary_ of LibraryStoreTest; each test exports into out_, a folder
// below the temporary one that exportTo creates.
class LivePhotoExportTest : public testing::LibraryStoreTest {
 protected:
  // Adds Live Photos with text halves "<stem>.JPG" and "<stem>.MOV" to the day folder `day`.
  void add(const std::string& day, const std::vector<std::string>& stems,
           std::size_t movieBytes = 0) {
    // The halves are first written as sources into in_/day, then applied to the library as one
    // set, so the library holds them under `day`.
    std::vector<SourcePair> pairs;
    for (const std::string& stem : stems) {
      std::string movie = "movie " + day + stem;
      // max keeps the longer of the text and movieBytes: "movie 2026-12-17IMG_0001" is 24
      // characters, so the default 0 leaves it as it is, while 3 << 20 pads it with 'm' to 3145728
      // bytes.
      movie.resize(std::max(movie.size(), movieBytes), 'm');
      pairs.push_back(writePair(in_ / day, stem, "photo " + day + stem, movie));
    }
    testing::applySet(library_, day, pairs);
  }

  // The Live Photo of the library whose photo is `photoName` in `day`.
  LibraryItem item(const std::string& day, const std::string& photoName) {
    // Scans the whole listing on each call, and the photo name must match exactly, letter case and
    // extension included.
    for (const LibraryItem& listed : listLibrary(library_, {})) {
      if (listed.folder == day && listed.photoName == photoName) {
        return listed;
      }
    }
    // The test is marked failed but goes on with an empty item, so later checks report against it
    // rather than the run stopping here.
    ADD_FAILURE() << "no " << day << "/" << photoName << " in the library";
    return {};
  }

  // The destination is made first because a missing folder is refused. The defaults export
  // originals on the shared workers, with no stop check, no progress and a temporary name only
  // where needed.
  std::vector<ExportedLivePhoto> exportTo(const FileLocation& destination,
                                          std::vector<LibraryItem> items,
                                          ExportFormat format = ExportFormat::originals,
                                          const StopCheck& stop = {},
                                          const ExportProgressHandler& progress = {},
                                          TemporaryName temporary = TemporaryName::whereNeeded) {
    std::filesystem::create_directories(destination);
    return exportLivePhotos({library_, std::move(items), destination, format, temporary},
                            &pairwell::testing::workers(), progress, stop);
  }

  // The most bytes a file open in `process` below the destination holds: one written without a
  // name shows there as "<folder>/#<inode> (deleted)".
  std::uint64_t pendingBytes(pid_t process) const {
    // Each entry of /proc/<pid>/fd links to the open file's path. A file written without a name
    // links to "<folder>/#<inode> (deleted)", so the prefix test on out_ plus a slash catches
    // named and unnamed files alike. stat on the entry reaches the open file itself, so its size
    // is read even when it has no name.
    std::uint64_t most = 0;
    FileLocation descriptors = "/proc/" + std::to_string(process) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(descriptors)) {
      std::error_code error;
      FileLocation target = std::filesystem::read_symlink(entry.path(), error);
      struct stat status {};
      // Entries that cannot be read, such as a descriptor closed meanwhile, are skipped through
      // the error code instead of throwing.
      if (!error && target.native().starts_with(out_.native() + "/") &&
          ::stat(entry.path().c_str(), &status) == 0) {
        most = std::max(most, static_cast<std::uint64_t>(status.st_size));
      }
    }
    return most;
  }

  // The file names in `folder`.
  static std::vector<std::string> namesIn(const FileLocation& folder) {
    return testing::treeOf(folder);
  }

  FileLocation out_ = temporary_.path() / "out";
};

// The items are given as IMG_0002 then IMG_0001, and the result must keep that order, each entry
// holding the photo then the movie.
TEST_F(LivePhotoExportTest, OriginalsAreTheLibrarysBytesUnderTheirNamesWithTheirTimes) {
  add(kDay, {"IMG_0001", "IMG_0002"});
  FileLocation day = library_ / kDay;
  std::vector<ExportedLivePhoto> exported = exportTo(
      out_, {item(kDay, "IMG_0002.JPG"), item(kDay, "IMG_0001.JPG")}, ExportFormat::originals);

  EXPECT_THAT(exported,
              ElementsAre(ExportedLivePhoto{{out_ / "IMG_0002.JPG", out_ / "IMG_0002.MOV"}},
                          ExportedLivePhoto{{out_ / "IMG_0001.JPG", out_ / "IMG_0001.MOV"}}));
  for (const char* name : {"IMG_0001.JPG", "IMG_0001.MOV", "IMG_0002.JPG", "IMG_0002.MOV"}) {
    SCOPED_TRACE(name);
    // Each half must match the library's copy in bytes and in modification time to the nanosecond.
    EXPECT_EQ(pairwell::testing::readFile(out_ / name), pairwell::testing::readFile(day / name));
    EXPECT_TRUE(sameTime(modificationTime(out_ / name), modificationTime(day / name)));
  }
  EXPECT_THAT(namesIn(out_),
              ElementsAre("IMG_0001.JPG", "IMG_0001.MOV", "IMG_0002.JPG", "IMG_0002.MOV"));
}

// Each row writes its own files into a fresh folder, exports, and compares the names given. The
// names taken there must be left as they were.
TEST_F(LivePhotoExportTest, NamesTakenInTheFolderAreNumberedAsTheLibraryNumbersStems) {
  struct Row {
    const char* name;
    std::vector<std::string> there;
    // The Live Photos exported, as day and stem, in order.
    std::vector<std::pair<std::string, std::string>> exported;
    std::vector<std::string> expected;
  };
  // `there` lists files already in the destination, `expected` the names the export must give.
  const Row rows[] = {
      {"a free name is kept", {}, {{kDay, "IMG_0001"}}, {"IMG_0001.JPG", "IMG_0001.MOV"}},
      {"a clash in another letter case numbers both halves",
       {"img_0001.jpg"},
       {{kDay, "IMG_0001"}},
       {"IMG_0001 (2).JPG", "IMG_0001 (2).MOV"}},
      {"any file of the stem takes it",
       {"IMG_0001.txt"},
       {{kDay, "IMG_0001"}},
       {"IMG_0001 (2).JPG", "IMG_0001 (2).MOV"}},
      {"numbers taken are skipped",
       {"IMG_0001.MOV", "IMG_0001 (2).HEIC"},
       {{kDay, "IMG_0001"}},
       {"IMG_0001 (3).JPG", "IMG_0001 (3).MOV"}},
      {"several of one name are numbered in their order",
       {"IMG_0001.JPG"},
       {{"2026-12-16", "IMG_0001"}, {kDay, "IMG_0001"}, {kDay, "IMG_0002"}},
       {"IMG_0001 (2).JPG", "IMG_0001 (3).JPG", "IMG_0002.JPG"}},
      {"a Motion Photo's name is not a stem of the originals",
       {"IMG_0001.MP.jpg"},
       {{kDay, "IMG_0001"}},
       {"IMG_0001.JPG", "IMG_0001.MOV"}},
  };
  // Two days both hold IMG_0001, which the "several of one name" row needs.
  add("2026-12-16", {"IMG_0001"});
  add(kDay, {"IMG_0001", "IMG_0002"});
  // Each row gets a numbered folder of its own (out/1, out/2, ...), so no row sees another's
  // files.
  int run = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileLocation out = out_ / std::to_string(++run);
    for (const std::string& name : row.there) {
      testing::writeFile(out / name, "there before");
    }
    std::vector<LibraryItem> items;
    for (const auto& [day, stem] : row.exported) {
      items.push_back(item(day, stem + ".JPG"));
    }
    std::vector<std::string> names;
    for (const ExportedLivePhoto& livePhoto : exportTo(out, items)) {
      for (const FileLocation& file : livePhoto.files) {
        names.push_back(file.filename());
        EXPECT_EQ(file.parent_path(), out);
      }
    }
    // Each Live Photo adds its photo then its movie to names. With several, the photos sit at the
    // even indexes: three Live Photos give six names, and the photos are at 0, 2 and 4.
    if (row.exported.size() == 1) {
      EXPECT_THAT(names, ElementsAreArray(row.expected));
    } else {
      // The photos alone, one per Live Photo.
      std::vector<std::string> photos;
      for (std::size_t i = 0; i < names.size(); i += 2) {
        photos.push_back(names[i]);
      }
      EXPECT_THAT(photos, ElementsAreArray(row.expected));
    }
    // Files already there are neither overwritten nor renamed.
    for (const std::string& name : row.there) {
      EXPECT_EQ(pairwell::testing::readFile(out / name), "there before") << "left alone";
    }
  }
}

// Another program writes a name after the export has checked the folder and before it names
// anything.
TEST_F(LivePhotoExportTest, ANameTakenByAnotherProgramMeanwhileMovesBothHalvesOn) {
  add(kDay, {"IMG_0001"});
  std::filesystem::create_directories(out_);
  // Once the names are planned, and before any is given, another program writes a movie of that
  // name.
  bool written = false;
  // The handler writes only on its first call, which is taken to come after planning. The export
  // then finds IMG_0001.MOV taken and moves both halves on to number 2 instead of splitting the
  // pair across two numbers.
  ExportProgressHandler intruder = [&](const ExportProgress&) {
    if (!written) {
      written = true;
      testing::writeFile(out_ / "IMG_0001.MOV", "another program's");
    }
  };
  // Passes no worker pool, unlike exportTo.
  std::vector<ExportedLivePhoto> exported =
      exportLivePhotos({library_, {item(kDay, "IMG_0001.JPG")}, out_, ExportFormat::originals},
                       nullptr, intruder, {});

  EXPECT_THAT(
      exported,
      ElementsAre(ExportedLivePhoto{{out_ / "IMG_0001 (2).JPG", out_ / "IMG_0001 (2).MOV"}}));
  EXPECT_THAT(namesIn(out_), ElementsAre("IMG_0001 (2).JPG", "IMG_0001 (2).MOV", "IMG_0001.MOV"));
  EXPECT_EQ(pairwell::testing::readFile(out_ / "IMG_0001.MOV"), "another program's");
}

TEST_F(LivePhotoExportTest, ProgressCountsLivePhotosAndBytesToTheEnd) {
  // Each movie is 3 MiB (3 << 20 bytes).
  add(kDay, {"IMG_0001", "IMG_0002", "IMG_0003"}, 3 << 20);
  // Reports may come from several workers, so they are collected under a lock.
  std::mutex mutex;
  std::vector<ExportProgress> reports;
  exportTo(out_, listLibrary(library_, {}), ExportFormat::originals, {},
           [&](const ExportProgress& progress) {
             std::lock_guard lock(mutex);
             reports.push_back(progress);
           });
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().livePhotosDone, 0u);
  std::uint64_t bytes = 0;
  for (const char* name : {"IMG_0001", "IMG_0002", "IMG_0003"}) {
    bytes += std::filesystem::file_size(library_ / kDay / (std::string(name) + ".JPG")) +
             std::filesystem::file_size(library_ / kDay / (std::string(name) + ".MOV"));
  }
  // The byte total is the sum of the library's photo and movie sizes. The last report must read 3,
  // 3 and that sum twice, and the first must show no Live Photo done.
  EXPECT_EQ(reports.back(), (ExportProgress{3, 3, bytes, bytes}));
  // Neither count may ever go back between reports.
  for (std::size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].bytesDone, reports[i - 1].bytesDone);
    EXPECT_GE(reports[i].livePhotosDone, reports[i - 1].livePhotosDone);
  }
}

TEST_F(LivePhotoExportTest, ADestinationThatCannotTakeThemIsRefusedNamingIt) {
  add(kDay, {"IMG_0001"});
  LibraryItem livePhoto = item(kDay, "IMG_0001.JPG");
  auto files = [this] { return testing::treeOf(temporary_.path()); };
  // Readable and searchable by its owner but not writable.
  FileLocation readOnly = temporary_.makeFolder("read-only");
  std::filesystem::permissions(
      readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  FileLocation aFile = temporary_.write("a file", "text");
  struct Row {
    const char* name;
    FileLocation destination;
    std::string message;
  } rows[] = {
      {"missing", temporary_.path() / "missing",
       "无法写入文件夹“" + (temporary_.path() / "missing").native() + "”：文件或文件夹不存在"},
      {"a file", aFile, "无法写入文件夹“" + aFile.native() + "”：路径中有一项不是文件夹"},
      {"without write permission, whoever asks", readOnly,
       "无法写入文件夹“" + readOnly.native() + "”：没有权限"},
      {"a folder of the library", library_ / kDay,
       "无法导出到照片库“" + library_.native() + "”之中的文件夹，请选择照片库以外的文件夹。"},
      {"the library itself", library_,
       "无法导出到照片库“" + library_.native() + "”之中的文件夹，请选择照片库以外的文件夹。"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The whole temporary folder, the library included, is listed before and after, so a refused
    // export must create nothing anywhere in it.
    std::vector<std::string> before = files();
    try {
      // Gives no format, so the request's own defaults apply.
      exportLivePhotos({library_, {livePhoto}, row.destination}, nullptr, {}, {});
      ADD_FAILURE() << "exported";
    } catch (const Error& error) {
      EXPECT_EQ(error.description(), row.message);
    }
    EXPECT_EQ(files(), before);
  }
}

// A link inside the library must make the export fail, not copy whatever it points to.
TEST_F(LivePhotoExportTest, NoLinkBelowTheLibraryIsFollowed) {
  add(kDay, {"IMG_0001", "IMG_0002"});
  LibraryItem first = item(kDay, "IMG_0001.JPG");
  LibraryItem second = item(kDay, "IMG_0002.JPG");
  FileLocation elsewhere = temporary_.write("elsewhere/secret.MOV", "not the library's");
  // The movie half of IMG_0002 becomes a link to a file outside the library with other bytes.
  std::filesystem::remove(library_ / kDay / "IMG_0002.MOV");
  std::filesystem::create_symlink(elsewhere, library_ / kDay / "IMG_0002.MOV");

  try {
    exportTo(out_, {first, second});
    ADD_FAILURE() << "a link was followed";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(),
                StartsWith("无法读取“" + (library_ / kDay / "IMG_0002.MOV").native() + "”"));
  }
  // The failure on the second Live Photo also takes back the first, which was already written.
  EXPECT_THAT(namesIn(out_), IsEmpty()) << "the whole export goes";
}

// The two ways a file is held until it is named.
class WholeOrNothingTest : public LivePhotoExportTest,
                           public ::testing::WithParamInterface<TemporaryName> {};

// Runs each test once per way of holding files, suffixed "NoName" or "HiddenName".
INSTANTIATE_TEST_SUITE_P(Held, WholeOrNothingTest,
                         ::testing::Values(TemporaryName::whereNeeded, TemporaryName::always),
                         [](const auto& info) {
                           return info.param == TemporaryName::always ? "HiddenName" : "NoName";
                         });

TEST_P(WholeOrNothingTest, ACancelMidwayLeavesTheFolderAsItWas) {
  // Four Live Photos with 2 MiB movies, so the export is still under way when the stop comes.
  add(kDay, {"IMG_0001", "IMG_0002", "IMG_0003", "IMG_0004"}, 2 << 20);
  testing::writeFile(out_ / "notes.txt", "there before");
  // Stopped once two Live Photos are written and a third is on its way.
  std::atomic<bool> stop = false;
  // Keeps the last count of Live Photos done that progress reported, to check afterwards that the
  // stop came partway.
  std::atomic<std::size_t> reached = 0;
  try {
    exportTo(
        out_, listLibrary(library_, {}), ExportFormat::originals, [&] { return stop.load(); },
        [&](const ExportProgress& progress) {
          reached = progress.livePhotosDone;
          if (progress.livePhotosDone >= 2) {
            stop = true;
          }
        },
        GetParam());
    ADD_FAILURE() << "not stopped";
  } catch (const Cancelled&) {
  }
  // At least two Live Photos were done before the stop took hold, yet nothing of them stays.
  EXPECT_GE(reached.load(), 2u) << "stopped under way";
  EXPECT_THAT(namesIn(out_), ElementsAre("notes.txt"));
}

// More Live Photos than the export writes before it names any: the first are named while later
// ones are still being written.
class ManyLivePhotosTest : public WholeOrNothingTest {
 protected:
  // Makes the stems IMG_0001 to IMG_0150 with %04d; the 16-byte buffer holds "IMG_0150" and its
  // terminator.
  void SetUp() override {
    for (int i = 1; i <= 150; ++i) {
      char stem[16];
      std::snprintf(stem, sizeof stem, "IMG_%04d", i);
      stems_.push_back(stem);
    }
    add(kDay, stems_);
  }

  // Whether a file of the export stands in `out_` under its name.
  bool anyNamed() const {
    // Temporary names start with ".pairwell-" and the file already there is notes.txt, so only a
    // file under its final name starts with "IMG_".
    for (const std::string& name : namesIn(out_)) {
      if (name.starts_with("IMG_")) {
        return true;
      }
    }
    return false;
  }

  std::vector<std::string> stems_;
};

INSTANTIATE_TEST_SUITE_P(Held, ManyLivePhotosTest,
                         ::testing::Values(TemporaryName::whereNeeded, TemporaryName::always),
                         [](const auto& info) {
                           return info.param == TemporaryName::always ? "HiddenName" : "NoName";
                         });

TEST_P(ManyLivePhotosTest, AllAreNamedInTheirOrder) {
  // A file already named IMG_0001.JPG pushes the first Live Photo on to "IMG_0001 (2)".
  testing::writeFile(out_ / "IMG_0001.JPG", "there before");
  std::vector<LibraryItem> items = listLibrary(library_, {});
  ASSERT_EQ(items.size(), stems_.size());
  std::vector<ExportedLivePhoto> exported =
      exportTo(out_, items, ExportFormat::originals, {}, {}, GetParam());

  std::vector<ExportedLivePhoto> expected;
  for (const LibraryItem& livePhoto : items) {
    // The expected names follow the library's listing order, each stem unchanged except the one
    // that clashes.
    std::string stem(stemOf(livePhoto.photoName));
    if (stem == "IMG_0001") {
      stem += " (2)";
    }
    expected.push_back({{out_ / (stem + ".JPG"), out_ / (stem + ".MOV")}});
  }
  EXPECT_EQ(exported, expected);
  for (const ExportedLivePhoto& livePhoto : exported) {
    // files.back() is the movie half. It must be a regular file under its final name.
    EXPECT_TRUE(std::filesystem::is_regular_file(livePhoto.files.back())) << livePhoto.files.back();
  }
  // 150 pairs give 300 files, plus the one that was there before, 301 in all.
  EXPECT_EQ(namesIn(out_).size(), 2 * stems_.size() + 1) << "nothing else";
}

TEST_P(ManyLivePhotosTest, ACancelAfterTheFirstAreNamedTakesThemBack) {
  testing::writeFile(out_ / "notes.txt", "there before");
  std::atomic<bool> stop = false;
  std::atomic<bool> sawNamed = false;
  try {
    exportTo(
        out_, listLibrary(library_, {}), ExportFormat::originals, [&] { return stop.load(); },
        [&](const ExportProgress&) {
          // Progress comes one report at a time.
          if (!stop && anyNamed()) {
            // The first report that finds a file under its final name asks for the stop. The check
            // on stop keeps later reports from looking again.
            sawNamed = true;
            stop = true;
          }
        },
        GetParam());
    ADD_FAILURE() << "not stopped";
  } catch (const Cancelled&) {
  }
  // The stop came only after files stood under their final names, and the cancel still removed
  // them all.
  EXPECT_TRUE(sawNamed.load()) << "stopped after some were named";
  EXPECT_THAT(namesIn(out_), ElementsAre("notes.txt"));
}

// A destination on a small file system of its own, which the export fills. Needs the right to
// mount one (root); skipped where that is not allowed.
class FullDestinationTest : public WholeOrNothingTest {
 protected:
  // SetUp skips the test rather than failing it when no small file system can be mounted.
  void SetUp() override {
    if (!smallDisk_.mounted()) {
      GTEST_SKIP() << "no small file system can be mounted here: " << smallDisk_.whyNot();
    }
  }
  std::uint64_t freeBytes() const { return smallDisk_.freeBytes(); }

  FileLocation disk_ = temporary_.path() / "disk";
  // Members are initialised in the order they are declared, so disk_ already holds its path when
  // it is passed here.
  testing::SmallDisk smallDisk_{disk_.native()};
};

INSTANTIATE_TEST_SUITE_P(Held, FullDestinationTest,
                         ::testing::Values(TemporaryName::whereNeeded, TemporaryName::always),
                         [](const auto& info) {
                           return info.param == TemporaryName::always ? "HiddenName" : "NoName";
                         });

TEST_P(FullDestinationTest, ADiskThatFillsUpSaysSoNamingTheFileAndKeepsNothing) {
  // Each movie is 1.5 MiB (3 << 19 bytes). Three make 4.5 MiB, more than the 4 MiB disk named in
  // the failure message below.
  add(kDay, {"IMG_0001", "IMG_0002", "IMG_0003"}, std::size_t{3} << 19);
  testing::writeFile(disk_ / "notes.txt", "there before");
  std::uint64_t freeBefore = freeBytes();

  try {
    exportTo(disk_, listLibrary(library_, {}), ExportFormat::originals, {}, {}, GetParam());
    ADD_FAILURE() << "4.5 MiB fitted on a disk of 4";
  } catch (const Error& error) {
    // The error keeps ENOSPC and names the movie being written under the destination, IMG_000
    // followed by some number.
    EXPECT_EQ(error.systemError(), ENOSPC);
    EXPECT_THAT(error.what(), StartsWith("无法写入“" + disk_.native() + "/IMG_000"));
    EXPECT_THAT(error.what(), HasSubstr(".MOV”：磁盘空间不足"));
  }
  EXPECT_THAT(namesIn(disk_), ElementsAre("notes.txt"));
  // Free space returns to what it was, so whatever the export wrote, named or not, is released.
  EXPECT_EQ(freeBytes(), freeBefore) << "all it took is free again";
}

TEST_P(WholeOrNothingTest, AKilledExportLeavesNoFileHalfWrittenUnderARealName) {
  add(kDay, {"IMG_0001"}, 16 << 20);
  LibraryItem livePhoto = item(kDay, "IMG_0001.JPG");
  std::filesystem::create_directories(out_);
  // The child writes one byte into this pipe to tell the parent it has reached the movie.
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Under way with the movie (the first checks come before the photo and between its pieces):
    // it says so and waits there to be killed.
    ::close(told[0]);
    // Counts the calls of the stop check. On the tenth, which the comment above places within the
    // movie, it sends the byte and waits forever for the kill. It never asks for a stop.
    StopCheck waitInTheMovie = [&, checks = 0]() mutable {
      if (++checks == 10) {
        (void)::write(told[1], "x", 1);
        while (true) {
          ::pause();
        }
      }
      return false;
    };
    exportLivePhotos({library_, {livePhoto}, out_, ExportFormat::originals, GetParam()}, nullptr,
                     {}, waitInTheMovie);
    ::_exit(0);
  }
  ::close(told[1]);
  char byte = 0;
  // Blocks until the child has reached the movie. An end of file, meaning the child exited first,
  // fails here.
  ASSERT_EQ(::read(told[0], &byte, 1), 1) << "the export never got under way";
  ::close(told[0]);
  // More than 1 MiB of the 16 MiB movie is held in an open file below out_ when the kill comes.
  EXPECT_GT(pendingBytes(child), std::uint64_t{1} << 20) << "the movie is half written";
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child must have died of the signal, not returned through _exit.
  ASSERT_TRUE(WIFSIGNALED(status));

  // Only files under temporary names may remain after the kill.
  for (const std::string& name : namesIn(out_)) {
    EXPECT_THAT(name, StartsWith(".pairwell-")) << "a file stands under a real name";
  }
  // A file written without a name is freed with its process, so with whereNeeded the folder is
  // left empty.
  if (GetParam() == TemporaryName::whereNeeded) {
    EXPECT_THAT(namesIn(out_), IsEmpty()) << "an unnamed file goes with its process";
  }
}

// Motion Photos and stills from real halves, read back by the tools others read them with.
class ConvertedExportTest : public LivePhotoExportTest {
 protected:
  // Adds a Live Photo of real halves "<stem>.HEIC" (or .JPG) and "<stem>.MOV" to kDay.
  LibraryItem addReal(const std::string& stem, exporting::testing::StillKind still) {
    // The real halves are made in sources_, a folder apart from the library, then applied to it.
    exporting::testing::Halves halves =
        exporting::testing::makeHalves(sources_, stem, {.still = still});
    testing::applySet(library_, kDay, {SourcePair{halves.still, halves.movie}});
    // The item is found by the still's file name, HEIC or JPG.
    return item(kDay, halves.still.filename());
  }

  pairwell::testing::TemporaryFolder sources_;
};

TEST_F(ConvertedExportTest, AMotionPhotoIsTheUprightStillWithTheMovieAfterIt) {
  LibraryItem livePhoto = addReal("IMG_0001", exporting::testing::StillKind::heic);
  // IMG_0001.MP.JPG clashes, in another letter case, with the ".MP.jpg" name the export gives.
  // IMG_0002.HEIC belongs to another stem and takes nothing.
  testing::writeFile(out_ / "IMG_0001.MP.JPG", "there before");
  testing::writeFile(out_ / "IMG_0002.HEIC", "a stem of the originals");

  std::vector<ExportedLivePhoto> exported = exportTo(out_, {livePhoto}, ExportFormat::motionPhoto);

  FileLocation file = out_ / "IMG_0001 (2).MP.jpg";
  ASSERT_THAT(exported, ElementsAre(ExportedLivePhoto{{file}}));
  auto tags = exporting::testing::exifToolTags(file);
  EXPECT_THAT(exporting::testing::valuesOf(tags, "XMP-GCamera:MotionPhoto"), ElementsAre("1"));
  std::string bytes = pairwell::testing::readFile(file);
  // The JPEG's length splits the file: the bytes after it must be a movie with at least one stream
  // when probed on their own.
  std::size_t jpeg = exporting::testing::jpegLength(bytes);
  ASSERT_GT(jpeg, 0u);
  EXPECT_TRUE(exporting::testing::showsMarkUpright(
      exporting::testing::decodedJpeg(std::string_view(bytes).substr(0, jpeg))));
  FileLocation movie = temporary_.write("movie.mp4", std::string_view(bytes).substr(jpeg));
  EXPECT_FALSE(exporting::testing::probeMovie(movie).streams.empty());
  // The Motion Photo takes the library still's modification time.
  EXPECT_TRUE(
      sameTime(modificationTime(file), modificationTime(library_ / kDay / livePhoto.photoName)))
      << "it sorts with its still";
}

TEST_F(ConvertedExportTest, AStillIsAJpegAJpegStillKeepsItsNameAndBytes) {
  LibraryItem heic = addReal("IMG_0001", exporting::testing::StillKind::heic);
  LibraryItem jpeg = addReal("IMG_0002", exporting::testing::StillKind::jpeg);

  std::vector<ExportedLivePhoto> exported = exportTo(out_, {heic, jpeg}, ExportFormat::still);

  // The HEIC still is converted and given a .JPG name. The JPEG still is copied byte for byte, and
  // no movie is written.
  ASSERT_THAT(exported, ElementsAre(ExportedLivePhoto{{out_ / "IMG_0001.JPG"}},
                                    ExportedLivePhoto{{out_ / "IMG_0002.JPG"}}));
  EXPECT_TRUE(exporting::testing::showsMarkUpright(
      exporting::testing::decodedJpeg(pairwell::testing::readFile(out_ / "IMG_0001.JPG"))));
  EXPECT_EQ(pairwell::testing::readFile(out_ / "IMG_0002.JPG"),
            pairwell::testing::readFile(library_ / kDay / "IMG_0002.JPG"));
  EXPECT_THAT(namesIn(out_), ElementsAre("IMG_0001.JPG", "IMG_0002.JPG")) << "no movie";
}

TEST_F(LivePhotoExportTest, LivePhotosAreNamedByTheirPhotoOrTheirMovie) {
  add(kDay, {"IMG_0001", "IMG_0002"});
  FileLocation day = library_ / kDay;
  FileLocation linked = temporary_.path() / "linked";
  std::filesystem::create_directory_symlink(library_, linked);

  // Four paths naming two Live Photos: through the movie, the photo, a link to the library, and a
  // path with ".". Each Live Photo comes back once, in the order first named.
  std::vector<LibraryItem> named =
      livePhotosNamed(library_,
                      {day / "IMG_0002.MOV", day / "IMG_0001.JPG", linked / kDay / "IMG_0002.JPG",
                       library_ / "." / kDay / "IMG_0001.MOV"},
                      {});
  ASSERT_EQ(named.size(), 2u) << "each once";
  EXPECT_EQ(named[0].photoName, "IMG_0002.JPG");
  EXPECT_EQ(named[1].photoName, "IMG_0001.JPG");

  // A file outside the library with the same bytes as a library photo, a photo that is not there,
  // and the day folder are each refused.
  FileLocation stranger = temporary_.write("IMG_0001.JPG", "photo " + kDay + "IMG_0001");
  for (const FileLocation& path : {stranger, day / "IMG_0003.JPG", day}) {
    SCOPED_TRACE(path.native());
    try {
      // One valid path alongside the bad one does not help: the whole call throws, naming the bad
      // path.
      livePhotosNamed(library_, {day / "IMG_0001.JPG", path}, {});
      ADD_FAILURE() << "named a Live Photo";
    } catch (const Error& error) {
      EXPECT_EQ(error.description(), "“" + path.native() + "”不是照片库里的实况照片。");
    }
  }
}

}  // namespace
}  // namespace pairwell::photos
