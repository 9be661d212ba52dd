/*
 * Checks PairScanner::prepare. It takes loose files, folders and ZIP archives, unpacks each
 * archive into its own folder under root(), and matches photos with videos. It returns a
 * PreparedImport holding the pairs, the folders it made (in input order), and locks on those
 * folders. cleanUp() deletes the folders and may be called more than once. Failures throw
 * ImporterError of a given kind, and a stop throws Cancelled. Either way, no folders are left
 * behind. Folders of imports that were dropped without clean-up are removed by a later run, while
 * folders still locked by a live import are kept.
 */
#include "scan/pair_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "base/unique_fd.h"
#include "scan/importer_error.h"
#include "support/temporary_folder.h"
#include "support/workers.h"
#include "support/zip_writer.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::TemporaryFolder;
using testing::writeZip;

class PairScannerTest : public ::testing::Test {
 protected:
  // The folder under base where the extractor puts one folder per unpacked archive.
  FileLocation root() const { return base / "korvald-pairwell"; }

  // Lists the entries directly inside root(). A missing root ends the loop through the error code,
  // giving an empty list instead of an exception.
  std::vector<std::string> extractionFolders() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (std::filesystem::directory_iterator entry(root(), ignored), end; !ignored && entry != end;
         entry.increment(ignored)) {
      names.push_back(entry->path().filename().string());
    }
    return names;
  }

  // The error `prepare` throws for `urls`.
  ImporterError failure(const std::vector<FileLocation>& urls) const {
    try {
      scanner.prepare(urls);
    } catch (const ImporterError& error) {
      return error;
    }
    ADD_FAILURE() << "prepare did not fail";
    return ImporterError::photosDenied();
  }

  // An archive holding "<stem>.JPG" and "<stem>.MOV" for an archive named "<stem>.zip".
  FileLocation archiveWithOnePair(const std::string& name) const {
    // stem() keeps the case, so "b.ZIP" yields entries b.JPG and b.MOV.
    FileLocation zip = inputs / name;
    std::string stem = FileLocation(name).stem().string();
    writeZip(zip, {{stem + ".JPG", "photo"}, {stem + ".MOV", "movie"}});
    return zip;
  }

  // Declared before scanner, so base exists when scanner's initializer reads base.path(). Members
  // are built in declaration order.
  TemporaryFolder base;
  TemporaryFolder inputs;
  PairScanner scanner{ZipExtractor(testing::workers(), base.path())};
};

// An empty input list, paths that do not exist, and a folder with only a photo all end in noPairs
// rather than in an input error.
TEST_F(PairScannerTest, NothingUsableEndsInNoPairs) {
  EXPECT_EQ(failure({}).kind(), ImporterError::Kind::noPairs);
  EXPECT_EQ(failure({inputs / "missing", inputs / "gone.jpg"}).kind(),
            ImporterError::Kind::noPairs);
  EXPECT_EQ(failure({inputs.write("only/IMG.JPG", "x").parent_path()}).kind(),
            ImporterError::Kind::noPairs);
}

TEST_F(PairScannerTest, AcceptsLooseFilesByExtensionInAnyCase) {
  PreparedImport prepared =
      scanner.prepare({inputs.write("PHOTO.JPEG", "a"), inputs.write("Clip.MoV", "b")});
  ASSERT_THAT(prepared.pairs, SizeIs(1));
  EXPECT_EQ(prepared.pairs[0].photo, inputs / "PHOTO.JPEG");
  EXPECT_EQ(prepared.pairs[0].video, inputs / "Clip.MoV");
  EXPECT_THAT(prepared.temporaryDirectories, IsEmpty());
}

// The movie is a FIFO, so reading it for an identifier would block. Its identifier counts as
// absent, and the single photo still pairs with it.
TEST_F(PairScannerTest, ALooseFifoNamedLikeAMovieHasNoIdentifierAndNeverBlocks) {
  ASSERT_EQ(::mkfifo((inputs / "IMG.mov").c_str(), 0600), 0);
  PreparedImport prepared = scanner.prepare(
      {inputs.write("IMG.jpg", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"), inputs / "IMG.mov"});
  ASSERT_THAT(prepared.pairs, SizeIs(1));
  EXPECT_EQ(prepared.pairs[0].video, inputs / "IMG.mov");
}

// The error names the first unsupported input by its file name alone, not its path. b.txt comes
// later and is never reported. Bytes that are not UTF-8 are kept as they are in the payload.
TEST_F(PairScannerTest, RejectsTheFirstUnsupportedInputByItsFileName) {
  FileLocation photo = inputs.write("a.jpg", "x");
  struct Row {
    const char* name;
    const char* payload;
  };
  for (Row row :
       {Row{"clip.mp4", "clip.mp4"}, Row{"README", "README"}, Row{"\xFF.txt", "\xFF.txt"}}) {
    SCOPED_TRACE(row.name);
    // The photo comes first, so a usable input ahead of the bad one does not hide the error.
    ImporterError error = failure({photo, inputs.write(row.name, "x"), inputs.write("b.txt")});
    EXPECT_EQ(error.kind(), ImporterError::Kind::unsupportedInput);
    EXPECT_EQ(error.payload(), row.payload);
  }
}

// Parts with two-digit ".z" extensions, in either case, are reported as pieces of a split archive,
// with a message showing how to join them. "notes.z1" has one digit and counts as plain
// unsupported input.
TEST_F(PairScannerTest, APartOfASplitArchiveIsToldToBeJoinedFirst) {
  inputs.write("live.zip", "the last part");
  for (const char* part : {"live.z01", "live.Z02"}) {
    SCOPED_TRACE(part);
    ImporterError error = failure({inputs.write(part, "PK\x07\x08 a part")});
    EXPECT_EQ(error.errorDescription(),
              "ZIP 解压失败：“" + std::string(part) +
                  "”是分卷压缩包的一部分，须先把各分卷合并成一个文件再导入：例如 zip -s 0 "
                  "live.zip --out live-合并.zip");
  }
  // A file of another kind that only looks like a part is still no archive.
  EXPECT_EQ(failure({inputs.write("notes.z1", "x")}).kind(), ImporterError::Kind::unsupportedInput);
}

// A folder is walked even when its name ends in .zip, and nothing is unpacked.
TEST_F(PairScannerTest, AFolderNamedLikeAnArchiveIsScannedAsAFolder) {
  inputs.write("album.zip/a.jpg", "x");
  inputs.write("album.zip/a.mov", "x");
  PreparedImport prepared = scanner.prepare({inputs / "album.zip"});
  EXPECT_THAT(prepared.pairs, SizeIs(1));
  EXPECT_THAT(prepared.temporaryDirectories, IsEmpty());
  EXPECT_THAT(extractionFolders(), IsEmpty());
}

// The folder plus two spellings of the same photo path reach matching as one photo. The pair
// reports the plain path.
TEST_F(PairScannerTest, TheSameFileReachesMatchingOnce) {
  inputs.write("album/IMG.JPG", "x");
  inputs.write("album/IMG.MOV", "x");
  // Given twice, a second photo would leave the single movie to one of them and drop the other;
  // here the one photo meets the one movie.
  PreparedImport prepared =
      scanner.prepare({inputs / "album", inputs / "album/./IMG.JPG",
                       inputs / "album/../album/IMG.JPG", inputs / "album/IMG.MOV"});
  ASSERT_THAT(prepared.pairs, SizeIs(1));
  EXPECT_EQ(prepared.pairs[0].photo, inputs / "album/IMG.JPG");
}

// When an archive holds several entries of one name, a later copy is stored as "IMG_0200 (2).HEIC"
// and the like. Each copy keeps its own bytes, so identifiers decide the partners. In the second
// row, the movie carries y and goes to the renamed photo that also holds y.
TEST_F(PairScannerTest, EntriesOfOneNameInAnArchivePairEachWithItsOwnPartner) {
  const std::string x = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  const std::string y = "9B2D4C1A-7E55-4F0B-8C3D-2A6E1F0B9D47";
  struct Row {
    const char* name;
    std::vector<testing::ZipEntry> entries;
    // Each pair found, as the names of its photo and its movie and the photo's identifier.
    std::vector<std::tuple<std::string, std::string, std::string>> pairs;
  };
  const Row rows[] = {
      {"the photo twice, the movie once",
       {{"IMG_0200.HEIC", "photo " + x},
        {"IMG_0200.HEIC", "photo " + y},
        {"IMG_0200.MOV", "movie " + x}},
       {{"IMG_0200.HEIC", "IMG_0200.MOV", x}}},
      {"the movie first with the later photo's identifier",
       {{"IMG_0200.HEIC", "photo " + x},
        {"IMG_0200.MOV", "movie " + y},
        {"IMG_0200.HEIC", "photo " + y}},
       {{"IMG_0200 (2).HEIC", "IMG_0200.MOV", y}}},
      {"both halves twice",
       {{"IMG_0200.HEIC", "photo " + x},
        {"IMG_0200.HEIC", "photo " + y},
        {"IMG_0200.MOV", "movie " + y},
        {"IMG_0200.MOV", "movie " + x}},
       {{"IMG_0200 (2).HEIC", "IMG_0200.MOV", y}, {"IMG_0200.HEIC", "IMG_0200 (2).MOV", x}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileLocation zip = inputs / "twice.zip";
    writeZip(zip, row.entries);
    PreparedImport prepared = scanner.prepare({zip});
    std::vector<std::tuple<std::string, std::string, std::string>> pairs;
    for (const LivePhotoPair& pair : prepared.pairs) {
      pairs.emplace_back(pair.photo.filename().string(), pair.video.filename().string(),
                         pair.identifier.value_or(""));
      // Each half is the entry it came from, not another of its name.
      EXPECT_NE(testing::readFile(pair.photo).find(pair.identifier.value_or("?")),
                std::string::npos);
      EXPECT_NE(testing::readFile(pair.video).find(pair.identifier.value_or("?")),
                std::string::npos);
    }
    EXPECT_EQ(pairs, row.pairs);
    // Clean-up each round, because every row rewrites twice.zip and unpacks it again.
    prepared.cleanUp();
  }
}

// Each archive gets its own folder, in input order, and each pair lies inside its archive's
// folder. Clean-up empties root() but keeps root() itself, and a second cleanUp does nothing
// harmful.
TEST_F(PairScannerTest, ArchivesAreUnpackedInInputOrderAndHandedToTheCaller) {
  PreparedImport prepared =
      scanner.prepare({archiveWithOnePair("a.zip"), archiveWithOnePair("b.ZIP")});
  ASSERT_THAT(prepared.temporaryDirectories, SizeIs(2));
  ASSERT_THAT(prepared.pairs, SizeIs(2));
  for (const LivePhotoPair& pair : prepared.pairs) {
    std::size_t archive = pair.photo.filename() == "a.JPG" ? 0 : 1;
    EXPECT_EQ(pair.photo.parent_path(), prepared.temporaryDirectories[archive]);
    EXPECT_EQ(pair.video.parent_path(), prepared.temporaryDirectories[archive]);
  }

  prepared.cleanUp();
  EXPECT_THAT(extractionFolders(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_directory(root()));
  prepared.cleanUp();
}

// Whether the failure comes after one archive was unpacked, from a broken archive, or from an
// archive without media (noPairs), no extraction folder may remain.
TEST_F(PairScannerTest, EveryFailureRemovesTheFoldersItMade) {
  struct Row {
    const char* name;
    std::vector<FileLocation> urls;
    ImporterError::Kind kind;
  };
  FileLocation notes = inputs.write("notes.txt", "x");
  FileLocation broken = inputs.write("b.zip", "not an archive");
  FileLocation empty = inputs / "empty.zip";
  writeZip(empty, {{"readme.txt", "x"}});
  const Row rows[] = {
      {"unsupported input after an archive",
       {archiveWithOnePair("a.zip"), notes},
       ImporterError::Kind::unsupportedInput},
      {"a broken archive after a good one",
       {archiveWithOnePair("a.zip"), broken},
       ImporterError::Kind::unzipFailed},
      {"an archive without media", {empty}, ImporterError::Kind::noPairs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(failure(row.urls).kind(), row.kind);
    EXPECT_THAT(extractionFolders(), IsEmpty());
  }
}

// An unsupported input ahead of an archive fails before anything is unpacked, so root() is never
// even created.
TEST_F(PairScannerTest, AnUnsupportedInputStopsBeforeLaterArchivesAreTouched) {
  EXPECT_EQ(failure({inputs.write("notes.txt", "x"), archiveWithOnePair("a.zip")}).kind(),
            ImporterError::Kind::unsupportedInput);
  EXPECT_FALSE(std::filesystem::exists(root()));
}

// Built directly: no pairs, and one listed folder that was never made. Clean-up must still remove
// the folder that does exist.
TEST_F(PairScannerTest, CleanUpGoesOnPastAFolderThatIsAlreadyGone) {
  FileLocation kept = base.write("one/x", "x").parent_path();
  PreparedImport prepared{{}, {base / "gone", kept}};
  prepared.cleanUp();
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// "sealed" is left readable but not writable, so its contents cannot be deleted until permissions
// are changed. Clean-up still removes the whole folder.
TEST_F(PairScannerTest, CleanUpRemovesFoldersThatAnArchiveLeftLocked) {
  FileLocation zip = inputs / "locked.zip";
  testing::writeZip(zip, {{"IMG.JPG", "x"},
                          {"IMG.MOV", "x"},
                          {"sealed/", "", testing::ZipEntry::Type::folder},
                          {"sealed/inner.txt", "x"}});
  PreparedImport prepared = scanner.prepare({zip});
  std::filesystem::permissions(
      prepared.temporaryDirectories[0] / "sealed",
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  prepared.cleanUp();
  EXPECT_THAT(extractionFolders(), IsEmpty());
}

// Unpacking is reported in bytes of entry data and reading in files. Files that came out of an
// archive are not counted again as reads, so only the album's two files appear in the reading
// total. Every report keeps done ≤ total, and the last one belongs to the reading step.
TEST_F(PairScannerTest, ReportsUnpackingInBytesAndReadingInFiles) {
  FileLocation zip = inputs / "live.zip";
  writeZip(zip, {{"IMG_1.JPG", "one"}, {"IMG_1.MOV", std::string(3 << 20, 'm')}});
  inputs.write("album/IMG_2.JPG", "two");
  inputs.write("album/IMG_2.MOV", "two");
  std::vector<Progress> reports;
  PreparedImport prepared = scanner.prepare(
      {zip, inputs / "album"}, [&](const Progress& progress) { reports.push_back(progress); });
  EXPECT_THAT(prepared.pairs, SizeIs(2));

  // The entry sizes: 3 bytes for "one" plus 3 << 20 = 3,145,728 for the movie, 3,145,731 in all.
  const std::uint64_t declared = 3 + (3 << 20);
  std::vector<Progress> unpacking;
  std::vector<Progress> reading;
  for (const Progress& progress : reports) {
    (progress.step == ProgressStep::unpacking ? unpacking : reading).push_back(progress);
    EXPECT_LE(progress.done, progress.total);
  }
  ASSERT_THAT(unpacking, ::testing::Not(IsEmpty()));
  EXPECT_EQ(unpacking.back(), (Progress{ProgressStep::unpacking, declared, declared}));
  // The comparison a.done < b.done makes is_sorted check that done never goes down. Repeated
  // values are allowed.
  EXPECT_TRUE(std::is_sorted(unpacking.begin(), unpacking.end(),
                             [](const Progress& a, const Progress& b) { return a.done < b.done; }));
  // The archive's files were read while they were written; only the folder's are left to read.
  ASSERT_THAT(reading, ::testing::Not(IsEmpty()));
  EXPECT_EQ(reading.back(), (Progress{ProgressStep::reading, 2, 2}));
  EXPECT_EQ(reports.back().step, ProgressStep::reading);
}

TEST_F(PairScannerTest, AStopAtAnyStepRemovesTheFoldersAndThrowsCancelled) {
  FileLocation first = archiveWithOnePair("a.zip");
  FileLocation second = inputs / "b.zip";
  // The 8 MiB movies make sure each step reports at least once mid-way, where the stop is
  // requested.
  writeZip(second, {{"b.JPG", "x"}, {"b.MOV", std::string(8 << 20, 'm')}});
  inputs.write("album/c.JPG", "x");
  inputs.write("album/c.MOV", std::string(8 << 20, 'm'));
  for (ProgressStep step : {ProgressStep::unpacking, ProgressStep::reading}) {
    SCOPED_TRACE(static_cast<int>(step));
    Cancellation cancellation;
    // Requests the stop at the first report of the chosen step that shows any progress. Earlier
    // steps run normally.
    auto stopAt = [&](const Progress& progress) {
      if (progress.step == step && progress.done > 0) {
        cancellation.request();
      }
    };
    EXPECT_THROW(scanner.prepare({first, second, inputs / "album"}, stopAt, &cancellation),
                 Cancelled);
    EXPECT_THAT(extractionFolders(), IsEmpty());
  }
}

// Copies of a PreparedImport share its locks. Clearing the original leaves the copy holding them,
// and another run does not delete the locked folder. Clean-up through a copy deletes it and
// releases the lock, so the descriptor reads -1. An import dropped without clean-up leaves its
// folder until a later run removes it.
TEST_F(PairScannerTest, APreparedImportKeepsItsFoldersLockedUntilCleanUpAlsoInCopies) {
  PreparedImport prepared = scanner.prepare({archiveWithOnePair("a.zip")});
  ASSERT_THAT(prepared.temporaryDirectories, SizeIs(1));
  PreparedImport copy = prepared;
  prepared = PreparedImport{};
  // Another run meanwhile removes only what dead runs left.
  std::thread([&] { scanner.prepare({archiveWithOnePair("b.zip")}).cleanUp(); }).join();
  EXPECT_TRUE(std::filesystem::exists(copy.pairs[0].photo));

  // The lambda holds its own copy, and the lock it releases is the one copy shows afterwards.
  std::thread([copy] { copy.cleanUp(); }).join();
  EXPECT_FALSE(std::filesystem::exists(copy.temporaryDirectories[0]));
  EXPECT_EQ(copy.folderLocks[0]->descriptor(), -1);

  // Dropped without clean-up, its folder is left to the next run.
  FileLocation dropped = scanner.prepare({archiveWithOnePair("c.zip")}).temporaryDirectories[0];
  EXPECT_TRUE(std::filesystem::exists(dropped));
  scanner.prepare({archiveWithOnePair("d.zip")}).cleanUp();
  EXPECT_FALSE(std::filesystem::exists(dropped));
}

// 30 levels of 200-character names give more than 30 × 201 = 6,030 bytes, which the ASSERT below
// confirms exceeds 4,096. Both files hold an identifier, and the LIVE_ display name shows the deep
// photo was really read.
TEST_F(PairScannerTest, FindsAPairBelowTheSystemsPathLimit) {
  std::string deep = inputs.path().native();
  UniqueFd folder(::open(deep.c_str(), O_RDONLY | O_DIRECTORY));
  for (int i = 0; i < 30; ++i) {
    std::string name(200, static_cast<char>('a' + i % 26));
    ASSERT_EQ(::mkdirat(folder.get(), name.c_str(), 0700), 0);
    folder = UniqueFd(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    deep += "/" + name;
  }
  for (const char* name : {"IMG.JPG", "IMG.MOV"}) {
    UniqueFd file(::openat(folder.get(), name, O_WRONLY | O_CREAT, 0644));
    ASSERT_EQ(::write(file.get(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301", 36), 36);
  }
  ASSERT_GT(deep.size(), 4096u);
  PreparedImport prepared = scanner.prepare({inputs.path()});
  ASSERT_THAT(prepared.pairs, SizeIs(1));
  EXPECT_EQ(prepared.pairs[0].photo, FileLocation(deep + "/IMG.JPG"));
  EXPECT_EQ(prepared.pairs[0].displayName(), "LIVE_3F2504E04F89");
}

}  // namespace
}  // namespace pairwell
