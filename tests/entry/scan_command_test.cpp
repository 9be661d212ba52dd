/*
 * Tests runScanCommand on folders and ZIP archives, with a PairScanner whose ZipExtractor unpacks
 * archives under `base`. Each test checks both streams and the status. A successful run writes
 * PAIR lines, then TOTAL, and returns 0. A failure writes a single ERROR line to err and returns
 * 1. The korvald-pairwell folder under `base` holds extracted archives and must be empty once the
 * run ends, whether it succeeded, failed to write or was stopped.
 */
#include "entry/scan_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "support/temporary_folder.h"
#include "support/workers.h"
#include "support/zip_writer.h"

namespace pairwell {
namespace {

using testing::TemporaryFolder;

class ScanCommandRun : public ::testing::Test {
 protected:
  int run(const FileLocation& path) { return runScanCommand(path.native(), scanner, out, err); }

  TemporaryFolder base;
  TemporaryFolder inputs;
  // Built after `base` because of declaration order, since it extracts into base.path().
  PairScanner scanner{ZipExtractor(testing::workers(), base.path())};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ScanCommandRun, PrintsPairLinesAndTheTotal) {
  // A still carrying this identifier is named LIVE_ plus the first 12 hex digits with the dashes
  // dropped: 3F2504E0 and 4F89 give LIVE_3F2504E04F89. The second pair has none and is named by
  // its stem, with the extension case kept.
  inputs.write("photos/IMG_0001.JPG", "Exif 3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  inputs.write("photos/IMG_0001.MOV", "moov");
  inputs.write("photos/IMG_0002.heic", "none");
  inputs.write("photos/IMG_0002.mov", "none");
  EXPECT_EQ(run(inputs / "photos"), 0);
  EXPECT_EQ(out.str(),
            "PAIR\tLIVE_3F2504E04F89\tIMG_0001.JPG\tIMG_0001.MOV\n"
            "PAIR\tIMG_0002\tIMG_0002.heic\tIMG_0002.mov\n"
            "TOTAL\t2\n");
  EXPECT_EQ(err.str(), "");
}

TEST_F(ScanCommandRun, NamesCannotForgeLinesYetKeepTheirOtherBytes) {
  // The name holds a tab, a line feed, a carriage return, 0x01 and 0x7F, all of which must be
  // escaped, and 0xFF and a CJK character, which must pass through unchanged.
  inputs.write("p/a\tb\nTOTAL\t9\r\x01\x7F \xFF照.jpg", "x");
  inputs.write("p/clip.mov", "x");
  EXPECT_EQ(run(inputs / "p"), 0);
  const std::string escaped = "a\\tb\\nTOTAL\\t9\\r\\x01\\x7F \xFF照";
  // The pair's name is the escaped stem, and the still's field is that stem plus ".jpg".
  EXPECT_EQ(out.str(), "PAIR\t" + escaped + "\t" + escaped + ".jpg\tclip.mov\nTOTAL\t1\n");
}

TEST_F(ScanCommandRun, TheErrorLineStaysOneLine) {
  EXPECT_EQ(run(inputs.write("two\nlines\r.txt", "x")), 1);
  EXPECT_EQ(err.str(), "ERROR\t不支持的文件：two\\nlines\\r.txt\n");
}

TEST_F(ScanCommandRun, AFailureWritesOnlyTheErrorLine) {
  EXPECT_EQ(run(inputs.write("notes.txt", "x")), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "ERROR\t不支持的文件：notes.txt\n");
}

TEST_F(ScanCommandRun, APlatformErrorIsWrittenWithItsOwnDescription) {
  // A temporary folder that does not exist makes extracting the archive fail with a platform
  // error.
  PairScanner noTemporaryFolder{ZipExtractor(testing::workers(), base / "missing")};
  FileLocation zip = inputs / "a.zip";
  testing::writeZip(zip, {{"a.jpg", "x"}, {"a.mov", "x"}});
  EXPECT_EQ(runScanCommand(zip.native(), noTemporaryFolder, out, err), 1);
  EXPECT_EQ(err.str(),
            "ERROR\t无法打开临时文件夹“" + (base / "missing").native() + "”：文件或文件夹不存在\n");
}

TEST_F(ScanCommandRun, AnArchivesFolderIsGoneAfterPrinting) {
  FileLocation zip = inputs / "live.zip";
  testing::writeZip(zip, {{"a.jpg", "x"}, {"a.mov", "x"}});
  EXPECT_EQ(run(zip), 0);
  EXPECT_EQ(out.str(), "PAIR\ta\ta.jpg\ta.mov\nTOTAL\t1\n");
  // is_empty also requires the folder to exist, so this checks that it was made and then emptied.
  EXPECT_TRUE(std::filesystem::is_empty(base / "korvald-pairwell"));
}

TEST_F(ScanCommandRun, OutputThatCannotBeWrittenIsNoSuccessSaysSoAndStillCleansUp) {
  FileLocation zip = inputs / "live.zip";
  testing::writeZip(zip, {{"a.jpg", "x"}, {"a.mov", "x"}});
  // A stream in the bad state stands for an output that cannot be written.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(run(zip), 1);
  EXPECT_THAT(err.str(), ::testing::StartsWith("ERROR\t无法写入标准输出："));
  EXPECT_TRUE(std::filesystem::is_empty(base / "korvald-pairwell"));
}

TEST_F(ScanCommandRun, AStoppedScanEndsWithoutALineAndLeavesNoFolder) {
  FileLocation zip = inputs / "live.zip";
  testing::writeZip(zip, {{"a.jpg", "x"}, {"a.mov", "x"}});
  Cancellation cancellation;
  cancellation.request();
  // Cancellation is requested before the run starts, so the run stops with status 1 and writes
  // nothing to either stream.
  EXPECT_EQ(runScanCommand(zip.native(), scanner, out, err, &cancellation), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  // Either no extraction folder was made, or it was left empty.
  EXPECT_FALSE(std::filesystem::exists(base / "korvald-pairwell") &&
               !std::filesystem::is_empty(base / "korvald-pairwell"));
}

}  // namespace
}  // namespace pairwell
