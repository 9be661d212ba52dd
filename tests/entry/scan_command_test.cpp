#include "entry/scan_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "support/temporary_folder.h"
#include "support/zip_writer.h"

namespace pairwell {
namespace {

using testing::TemporaryFolder;

std::optional<std::string> chosenPath(std::vector<std::string> arguments) {
  std::vector<char*> pointers;
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  std::optional<std::string_view> path = scanPathArgument(pointers);
  return path ? std::optional<std::string>(*path) : std::nullopt;
}

TEST(ScanCommand, ChoosesTheArgumentAfterTheFirstScan) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> path;
  };
  const Row rows[] = {
      {"no arguments", {"pairwell"}, std::nullopt},
      {"scan last", {"pairwell", "x", "--scan"}, std::nullopt},
      {"scan only", {"pairwell", "--scan"}, std::nullopt},
      {"a path", {"pairwell", "--scan", "photos"}, "photos"},
      {"first scan wins", {"pairwell", "--scan", "a", "--scan", "b"}, "a"},
      {"the path may be --scan", {"pairwell", "--scan", "--scan"}, "--scan"},
      {"the path may look like an option", {"pairwell", "-v", "--scan", "-x"}, "-x"},
      {"exact and case-sensitive",
       {"pairwell", "--SCAN", "a", "--scan=b", "-scan", "c"},
       std::nullopt},
      {"element 0 counts too", {"--scan", "a"}, "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(chosenPath(row.arguments), row.path);
  }
}

class ScanCommandRun : public ::testing::Test {
 protected:
  int run(const FileLocation& path) { return runScanCommand(path.native(), scanner, out, err); }

  TemporaryFolder base;
  TemporaryFolder inputs;
  PairScanner scanner{ZipExtractor(base.path())};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ScanCommandRun, PrintsPairLinesAndTheTotal) {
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
  inputs.write("p/a\tb\nTOTAL\t9\r\x01\x7F \xFF照.jpg", "x");
  inputs.write("p/clip.mov", "x");
  EXPECT_EQ(run(inputs / "p"), 0);
  const std::string escaped = "a\\tb\\nTOTAL\\t9\\r\\x01\\x7F \xFF照";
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
  PairScanner noTemporaryFolder{ZipExtractor(base / "missing")};
  FileLocation zip = inputs / "a.zip";
  testing::writeZip(zip, {{"a.jpg", "x"}, {"a.mov", "x"}});
  EXPECT_EQ(runScanCommand(zip.native(), noTemporaryFolder, out, err), 1);
  EXPECT_EQ(err.str(), "ERROR\t无法打开临时文件夹“" + (base / "missing").native() +
                           "”（No such file or directory）\n");
}

TEST_F(ScanCommandRun, AnArchivesFolderIsGoneAfterPrinting) {
  FileLocation zip = inputs / "live.zip";
  testing::writeZip(zip, {{"a.jpg", "x"}, {"a.mov", "x"}});
  EXPECT_EQ(run(zip), 0);
  EXPECT_EQ(out.str(), "PAIR\ta\ta.jpg\ta.mov\nTOTAL\t1\n");
  EXPECT_TRUE(std::filesystem::is_empty(base / "korvald-pairwell"));
}

TEST_F(ScanCommandRun, OutputThatCannotBeWrittenIsNoSuccessSaysSoAndStillCleansUp) {
  FileLocation zip = inputs / "live.zip";
  testing::writeZip(zip, {{"a.jpg", "x"}, {"a.mov", "x"}});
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
  EXPECT_EQ(runScanCommand(zip.native(), scanner, out, err, &cancellation), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
  EXPECT_FALSE(std::filesystem::exists(base / "korvald-pairwell") &&
               !std::filesystem::is_empty(base / "korvald-pairwell"));
}

}  // namespace
}  // namespace pairwell
