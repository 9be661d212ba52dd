/*
 * Tests readAt, fileSize and WindowedReads against a 40 KiB file of position-dependent bytes. Each
 * read is compared with the same slice of the written string, so a wrong offset or a short fill
 * shows. The failure cases check that reads outside the stated size fail without a system error,
 * while a bad descriptor reports EBADF.
 */
#include "base/descriptor_reads.h"

#include <fcntl.h>

#include <string>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/temporary_folder.h"

namespace pairwell {
namespace {

using testing::TemporaryFolder;

// 40 KiB in which every byte tells where it is.
std::string numberedBytes() {
  // The i / 251 term makes the byte at i differ from the byte at i + 256, which i * 7 alone would
  // repeat, so a read landing a multiple of 256 bytes off still fails the comparison.
  std::string bytes(40 << 10, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  return bytes;
}

TEST(DescriptorReads, ReadAtFillsUpToTheEndAndLeavesTheOffsetAlone) {
  TemporaryFolder folder;
  std::string bytes = numberedBytes();
  folder.write("file", bytes);
  UniqueFd fd(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
  std::string into(100, '\0');
  EXPECT_EQ(readAt(fd.get(), into.data(), into.size(), 1000), 100U);
  EXPECT_EQ(into, bytes.substr(1000, 100));
  // From 30 bytes before the end only those 30 can be read, and from the end nothing: readAt
  // reports the count rather than failing.
  EXPECT_EQ(readAt(fd.get(), into.data(), into.size(), std::int64_t(bytes.size()) - 30), 30U);
  EXPECT_EQ(readAt(fd.get(), into.data(), into.size(), std::int64_t(bytes.size())), 0U);
  // The offset is still 0 after three reads, so readAt leaves the descriptor's file position where
  // it was.
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
  EXPECT_EQ(fileSize(fd.get()), std::int64_t(bytes.size()));
  EXPECT_FALSE(readAt(-1, into.data(), into.size(), 0));
  EXPECT_FALSE(fileSize(-1));
}

TEST(DescriptorReads, WindowedReadsGiveTheFilesBytesWhereverTheyFall) {
  TemporaryFolder folder;
  std::string bytes = numberedBytes();
  folder.write("file", bytes);
  UniqueFd fd(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
  WindowedReads reads(fd.get(), std::int64_t(bytes.size()));
  struct Row {
    const char* name;
    std::int64_t offset;
    std::size_t size;
  } rows[] = {
      {"a header at the start", 0, 8},
      {"the next one, from the window", 8, 8},
      {"backwards, before the window", 4, 16},
      {"straddling the window's end", (16 << 10) - 4, 8},
      {"larger than half a window", 100, 12 << 10},
      {"larger than the window", 1 << 10, 20 << 10},
      {"the last byte", (40 << 10) - 1, 1},
      {"the whole file", 0, 40 << 10},
      {"nothing at the end", 40 << 10, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string into(row.size, '\0');
    ASSERT_TRUE(reads.read(into.data(), into.size(), row.offset));
    EXPECT_EQ(into, bytes.substr(std::size_t(row.offset), row.size));
  }
  EXPECT_EQ(reads.systemError(), 0);
}

TEST(DescriptorReads, WindowedReadsRefuseWhatLiesPastTheEndAndTellASystemFailure) {
  TemporaryFolder folder;
  std::string bytes = numberedBytes();
  folder.write("file", bytes);
  UniqueFd fd(::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC));
  char into[64];
  struct Row {
    const char* name;
    std::int64_t size;
    std::int64_t offset;
    std::size_t length;
  } rows[] = {
      {"past the end", std::int64_t(bytes.size()), std::int64_t(bytes.size()) - 4, 8},
      {"before the start", std::int64_t(bytes.size()), -1, 8},
      {"a file that shrank since its size was taken", std::int64_t(bytes.size()) + 100,
       std::int64_t(bytes.size()) - 4, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WindowedReads reads(fd.get(), row.size);
    EXPECT_FALSE(reads.read(into, row.length, row.offset));
    EXPECT_EQ(reads.systemError(), 0);
  }
  WindowedReads broken(-1, 100);
  EXPECT_FALSE(broken.read(into, 8, 0));
  EXPECT_EQ(broken.systemError(), EBADF);
}

}  // namespace
}  // namespace pairwell
