#include "scan/zip_extraction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "scan/importer_error.h"
#include "support/temporary_folder.h"
#include "support/zip_writer.h"

namespace pairwell {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::TemporaryFolder;
using testing::writeZip;
using testing::ZipEntry;

std::vector<std::string> namesIn(const FileLocation& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ZipExtraction : public ::testing::Test {
 protected:
  FileLocation root() const { return base / "korvald-pairwell"; }

  // A stand-in for the archive tool that writes `errorOutput` and exits with `status`.
  FileLocation fakeTool(const std::string& errorOutput, int status) {
    FileLocation message = inputs.write("message", errorOutput);
    FileLocation tool = inputs.write("tool", "#!/bin/sh\ncat '" + message.string() +
                                                 "' >&2\nexit " + std::to_string(status) + "\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    return tool;
  }

  ImporterError unzipError(const ZipExtractor& extractor, const FileLocation& zip) {
    try {
      extractor.extract(zip);
    } catch (const ImporterError& error) {
      return error;
    }
    ADD_FAILURE() << "extraction did not fail";
    return ImporterError::noPairs();
  }

  TemporaryFolder base;
  TemporaryFolder inputs;
};

TEST_F(ZipExtraction, UnpacksIntoAFreshUuidFolderBelowAPrivateRoot) {
  FileLocation zip = inputs / "my \"live\" 照片.zip";
  writeZip(zip, {{"IMG_0001.JPG", "photo"}, {"sub/照片 1.MOV", "movie"}});
  // Entry names stay right whatever locale the user runs under.
  const char* userLocale = std::getenv("LC_ALL");
  std::string savedLocale = userLocale ? userLocale : "";
  ::setenv("LC_ALL", "C", 1);
  ZipExtractor extractor(ZipExtractor::defaultTool, base.path());
  FileLocation first = extractor.extract(zip);
  FileLocation second = extractor.extract(zip);
  userLocale ? ::setenv("LC_ALL", savedLocale.c_str(), 1) : ::unsetenv("LC_ALL");

  EXPECT_EQ(first.parent_path(), root());
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::regex_match(first.filename().string(),
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                          "[0-9A-F]{12}")));
  EXPECT_EQ(namesIn(first), (std::vector<std::string>{"IMG_0001.JPG", "sub", "sub/照片 1.MOV"}));
  EXPECT_EQ(testing::readFile(first / "sub/照片 1.MOV"), "movie");
  struct stat status {};
  ASSERT_EQ(::stat(root().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(ZipExtraction, AToolFailureBecomesUnzipFailedWithItsTrimmedMessage) {
  struct Row {
    const char* name;
    std::string errorOutput;
    const char* payload;
  };
  const Row rows[] = {
      {"blanks and a trailing line break", "  bsdtar: bad archive\n", "bsdtar: bad archive"},
      {"inner line breaks stay", "first\nsecond\n", "first\nsecond"},
      {"silent failure", "", ""},
      {"output that is not UTF-8", "bad \xFF\xFE bytes\n", "未知错误"},
  };
  FileLocation zip = inputs.write("a.zip", "whatever");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ZipExtractor extractor(fakeTool(row.errorOutput, 1), base.path());
    ImporterError error = unzipError(extractor, zip);
    EXPECT_EQ(error.kind(), ImporterError::Kind::unzipFailed);
    EXPECT_EQ(error.payload(), row.payload);
    EXPECT_THAT(namesIn(root()), IsEmpty());
  }
}

TEST_F(ZipExtraction, ATextFileNamedZipIsRejectedByTheRealTool) {
  FileLocation zip = inputs.write("notes.zip", "just some text\n");
  ImporterError error = unzipError(ZipExtractor(ZipExtractor::defaultTool, base.path()), zip);
  EXPECT_THAT(error.errorDescription(), StartsWith("ZIP 解压失败：bsdtar: "));
  EXPECT_THAT(namesIn(root()), IsEmpty());
}

TEST_F(ZipExtraction, AMissingToolIsReportedWithTheLaunchError) {
  FileLocation zip = inputs.write("a.zip");
  ImporterError error = unzipError(ZipExtractor(inputs / "no-such-tool", base.path()), zip);
  EXPECT_EQ(error.kind(), ImporterError::Kind::unzipFailed);
  EXPECT_THAT(error.payload(), HasSubstr("No such file or directory"));
  EXPECT_THAT(namesIn(root()), IsEmpty());
}

TEST_F(ZipExtraction, AFifoNamedLikeAnArchiveIsRefusedWithoutWaiting) {
  FileLocation fifo = inputs / "stream.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ImporterError error = unzipError(ZipExtractor(ZipExtractor::defaultTool, base.path()), fifo);
  EXPECT_EQ(error.errorDescription(), "ZIP 解压失败：stream.zip: not a regular file");
  EXPECT_FALSE(std::filesystem::exists(root()));
}

TEST_F(ZipExtraction, AChattyToolNeverStalls) {
  ZipExtractor extractor(fakeTool(std::string(4 << 20, 'x'), 0), base.path());
  EXPECT_EQ(extractor.extract(inputs.write("a.zip")).parent_path(), root());
}

TEST_F(ZipExtraction, NoEntryLandsOutsideTheDestination) {
  TemporaryFolder outside;
  FileLocation zip = inputs / "hostile.zip";
  writeZip(zip, {{"../escape.jpg", "x"},
                 {"../../escape2.jpg", "x"},
                 {(outside / "absolute.jpg").string(), "x"},
                 {"link", outside.path().string(), ZipEntry::Type::symbolicLink},
                 {"link/through-link.jpg", "x"},
                 {"ok.jpg", "x"}});
  try {
    ZipExtractor(ZipExtractor::defaultTool, base.path()).extract(zip);
  } catch (const ImporterError& error) {
    EXPECT_EQ(error.kind(), ImporterError::Kind::unzipFailed);
  }
  EXPECT_THAT(namesIn(outside.path()), IsEmpty());
  for (const auto& entry : std::filesystem::directory_iterator(base.path())) {
    EXPECT_EQ(entry.path(), root());
  }
  EXPECT_FALSE(std::filesystem::exists(base.path().parent_path() / "escape.jpg"));
}

TEST_F(ZipExtraction, AMissingTemporaryFolderIsAPlatformError) {
  ZipExtractor extractor(ZipExtractor::defaultTool, base / "missing");
  EXPECT_THROW(extractor.extract(inputs.write("a.zip")), std::filesystem::filesystem_error);
}

TEST_F(ZipExtraction, ARootThatIsNotThisUsersOwnFolderIsRefused) {
  TemporaryFolder elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.path(), root());
  ZipExtractor extractor(ZipExtractor::defaultTool, base.path());
  FileLocation zip = inputs.write("a.zip");
  EXPECT_THROW(extractor.extract(zip), std::filesystem::filesystem_error);
  EXPECT_THAT(namesIn(elsewhere.path()), IsEmpty());

  std::filesystem::remove(root());
  base.write("korvald-pairwell", "a file");
  EXPECT_THROW(extractor.extract(zip), std::filesystem::filesystem_error);

  if (::geteuid() == 0) {
    std::filesystem::remove(root());
    std::filesystem::create_directory(root());
    ASSERT_EQ(::chown(root().c_str(), 65534, 65534), 0);
    EXPECT_THROW(extractor.extract(zip), std::filesystem::filesystem_error);
    EXPECT_THAT(namesIn(root()), IsEmpty());
  }
}

}  // namespace
}  // namespace pairwell
