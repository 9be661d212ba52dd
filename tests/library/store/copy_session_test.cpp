/*
 * Tests that CopySession::copyInto copies a source into a staging folder byte for byte, feeds
 * exactly the written bytes into a ContentDigest, reports the size and gives the file
 * newFileMode(). It runs once per CopyCase: a multi-piece file in the same temporary folder, and
 * /proc/version on another file system.
 */
#include "library/store/copy_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "library/store/test_files.h"

namespace pairwell::photos {
namespace {

struct CopyCase {
  const char* name;
  // Writes the source into the folder, or names one elsewhere.
  std::function<std::filesystem::path(const std::filesystem::path&)> source;
};

class CopySessionTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopySessionTest, CopiesByteForByteAndDigestsWhatWasWritten) {
  testing::TemporaryFolder temporary;
  std::filesystem::path source = GetParam().source(temporary.path());
  std::string expected = testing::readFile(source);
  // /proc/version reads non-empty even though its reported size is zero, so this checks real
  // contents were read.
  ASSERT_FALSE(expected.empty());
  // copyInto creates "copy" relative to this directory descriptor.
  UniqueFd staging(::open(temporary.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

  CopySession session({}, 0, {});
  OpenSource opened = openSource(source);
  ContentDigest digest;
  StagedFile staged = session.copyInto(opened, staging.get(), "copy", digest);
  session.finishWriteback();

  ContentDigest reference;
  reference.add(expected.data(), expected.size());
  EXPECT_EQ(testing::readFile(temporary.path() / "copy"), expected);
  EXPECT_EQ(staged.size, expected.size());
  // The digest from the copy must equal one computed straight from the expected bytes.
  EXPECT_EQ(digest.value(), reference.value());
  struct stat status {};
  ::stat((temporary.path() / "copy").c_str(), &status);
  EXPECT_EQ(status.st_mode & 07777, newFileMode());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CopySessionTest,
    ::testing::Values(
        // Several pieces, copied by the kernel.
        CopyCase{"SameFileSystem",
                 [](const std::filesystem::path& folder) {
                   // 3 MiB plus 7 bytes with a marker at 1 MiB, so a dropped or misplaced piece
                   // would fail the comparison.
                   std::string movie((3 << 20) + 7, 'm');
                   movie.replace(1 << 20, 5, "piece");
                   testing::writeFile(folder / "IMG.MOV", movie);
                   return folder / "IMG.MOV";
                 }},
        // Another file system, whose file even claims to be empty: copied through the buffer.
        CopyCase{
            "OtherFileSystemThatReportsNoSize",
            [](const std::filesystem::path&) { return std::filesystem::path("/proc/version"); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pairwell::photos
