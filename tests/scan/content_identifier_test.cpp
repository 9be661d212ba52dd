/*
 * Checks how identifiers shaped like UUIDs (36 characters: hex groups of 8-4-4-4-12 joined by
 * hyphens) are found in media bytes. findIdentifier searches a buffer and returns an offset.
 * embeddedIdentifier reads one file and returns its first identifier in upper case.
 * embeddedIdentifiers does the same for many paths in parallel, keeping input order. It can take
 * known identifiers without reading, report progress, and stop on a Cancellation. IdentifierSearch
 * is the incremental form: feed() takes pieces, and result() must equal what a search of the whole
 * buffer gives.
 */
#include "scan/content_identifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

#include "base/unique_fd.h"
#include "support/temporary_folder.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::Optional;
using testing::TemporaryFolder;

// The reference identifier in upper case, which is the form every reading function must return.
constexpr const char* uuid = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

// Turns findIdentifier's offset into the 36-character match, or nullopt when it returns npos. The
// 36 is 8+4+4+4+12 hex digits plus 4 hyphens.
std::optional<std::string> identifierIn(std::string_view bytes) {
  std::size_t offset = findIdentifier(bytes);
  if (offset == std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(bytes.substr(offset, 36));
}

// The match is the leftmost 36-byte window of the right shape, with no boundary needed around it.
// In "12345" followed by the uuid, the hex digits in front do not block a match at offset 5, and
// extra hex digits after the last group are simply left out.
TEST(ContentIdentifier, FindsTheLeftmostUuidShapedText) {
  struct Row {
    const char* name;
    std::string bytes;
    // nullopt when no window of the right shape exists, including in an empty buffer.
    std::optional<std::string> found;
  };
  const Row rows[] = {
      {"plain", std::string("abc") + uuid + "xyz", uuid},
      {"after a zero byte and a brace", std::string("\0{", 2) + uuid + "}more", uuid},
      {"at the very start and end", uuid, uuid},
      {"the lower offset of two", std::string("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA ") + uuid,
       "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA"},
      {"thirteen digits before the first hyphen", "12345" + std::string(uuid), uuid},
      {"more than twelve digits at the end", std::string(uuid) + "FFFF", uuid},
      {"hyphens in the wrong places", "3F2504E04-F89-11D3-9A0C-0305E82C3301", std::nullopt},
      {"no hyphens", "3F2504E04F8911D39A0C0305E82C3301", std::nullopt},
      {"one digit short", "3F2504E0-4F89-11D3-9A0C-0305E82C330", std::nullopt},
      {"a non-hex letter", "3F2504E0-4F89-11D3-9A0C-0305E82C330G", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(identifierIn(row.bytes), row.found);
  }
}

// UTF-16LE puts a zero byte after each character, so no 36-byte window has the shape. Only
// single-byte text can match.
TEST(ContentIdentifier, AUuidInUtf16IsNotFound) {
  std::string wide;
  for (char c : std::string_view(uuid)) {
    wide += c;
    wide += '\0';
  }
  EXPECT_EQ(identifierIn(wide), std::nullopt);
}

// Each test gets its own temporary folder, removed afterwards.
class EmbeddedIdentifier : public ::testing::Test {
 protected:
  TemporaryFolder folder;
};

// The file holds a lower-case identifier and then an upper-case one of B's. The result is the
// first, converted to upper case.
TEST_F(EmbeddedIdentifier, ReturnsTheFirstIdentifierUpperCased) {
  auto file = folder.write("a.mov", "ftyp\x01\x02 3f2504e0-4f89-11d3-9a0c-0305e82c3301 " +
                                        std::string("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB"));
  EXPECT_THAT(embeddedIdentifier(file), Optional(Eq(uuid)));
}

TEST_F(EmbeddedIdentifier, FindsAMatchAtAnyOffsetOfALargeFileIncludingAcrossReads) {
  // Offsets around the borders of the growing reads, and one far into the file.
  const std::size_t offsets[] = {0,
                                 16 * 1024 - 36,
                                 16 * 1024 - 20,
                                 16 * 1024 - 1,
                                 80 * 1024 - 18,
                                 336 * 1024 - 35,
                                 848 * 1024 - 7,
                                 5'000'000};
  // Each offset places the identifier against a read border. For example, 16*1024-36 ends it
  // exactly at the 16 KiB border, and 16*1024-20 leaves 16 bytes before the border and 20 after
  // it, so the match has to be joined across two reads.
  for (std::size_t offset : offsets) {
    SCOPED_TRACE(offset);
    // The filler 'x' is not hex, so it cannot form a false match. The 100 trailing bytes keep even
    // the last offset's identifier whole inside the file.
    std::string bytes(offset + 100, 'x');
    bytes.replace(offset, 36, uuid);
    // The same file name is rewritten each round with the new layout.
    EXPECT_THAT(embeddedIdentifier(folder.write("big.mov", bytes)), Optional(Eq(uuid)));
  }
}

// Each way of failing gives nullopt rather than an exception: an empty file, an 18-character
// prefix, a missing path, a directory, and a file without read permission.
TEST_F(EmbeddedIdentifier, IsAbsentWhenTheFileHasNoneOrCannotBeRead) {
  EXPECT_EQ(embeddedIdentifier(folder.write("empty.mov")), std::nullopt);
  EXPECT_EQ(embeddedIdentifier(folder.write("short.mov", "3F2504E0-4F89-11D3")), std::nullopt);
  EXPECT_EQ(embeddedIdentifier(folder / "missing.mov"), std::nullopt);
  EXPECT_EQ(embeddedIdentifier(folder.makeFolder("clip.mov")), std::nullopt);
  // Skipped where ignoresPermissions says mode bits would not stop the read.
  if (!testing::ignoresPermissions()) {
    auto locked = folder.write("locked.jpg", uuid);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    EXPECT_EQ(embeddedIdentifier(locked), std::nullopt);
  }
}

// On POSIX, opening a FIFO for reading blocks until a writer appears, so the reader must never
// wait on one. Without that this test would hang.
TEST_F(EmbeddedIdentifier, AFifoNamedLikeAMovieIsNeverWaitedFor) {
  auto fifo = folder / "clip.mov";
  // ASSERT, because without the FIFO the check below would prove nothing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(embeddedIdentifier(fifo), std::nullopt);
}

// 200 files read at once must give the same results as one-at-a-time reads, in input order.
TEST_F(EmbeddedIdentifier, ReadsManyFilesInParallelWithTheSameResults) {
  std::vector<std::string> files;
  std::vector<std::optional<std::string>> expected;
  for (int i = 0; i < 200; ++i) {
    // The identifier is the file number padded with zeros to 12 digits. For example, i = 7 gives
    // 00000000-0000-0000-0000-000000000007.
    std::string id = "00000000-0000-0000-0000-" + std::string(12 - std::to_string(i).size(), '0') +
                     std::to_string(i);
    // Every file whose number divides by 3 (0, 3, 6, …) holds no identifier, so present and absent
    // results are mixed.
    bool carries = i % 3 != 0;
    files.push_back(folder.write("f" + std::to_string(i) + ".mov", carries ? "x" + id : "none"));
    expected.push_back(carries ? std::optional(id) : std::nullopt);
  }
  // paths borrows the c_str() of each string in files. files is not changed afterwards, so the
  // pointers stay valid.
  std::vector<const char*> paths;
  for (const std::string& file : files) {
    paths.push_back(file.c_str());
  }
  EXPECT_EQ(embeddedIdentifiers(paths), expected);
  // An empty path list gives an empty result.
  EXPECT_THAT(embeddedIdentifiers({}), ElementsAre());
}

// However the bytes are cut, feeding them piece by piece must find the same identifier as one
// search of the whole buffer. That includes matches split at every point and leading runs of hex
// digits that could start a false match.
TEST(IdentifierSearch, FindsInPiecesOfAnySizeWhatASearchOfTheWholeFinds) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  const std::string lower = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
  const Row rows[] = {
      {"at the start", std::string(uuid) + std::string(100, 'x')},
      {"in the middle", std::string(57, '-') + uuid + std::string(60, 'z')},
      {"after a longer run of digits", std::string(40, 'a') + lower + "ffff"},
      {"the leftmost of two", "x" + lower + "--AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA"},
      {"a near miss only", std::string("3F2504E0-4F89-11D3-9A0C-0305E82C330") + "-"},
      {"none", std::string(200, '\0')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<std::string> whole = identifierIn(row.bytes);
    if (whole) {
      // The expected value is upper-cased, because result() returns identifiers in upper case.
      for (char& c : *whole) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    }
    // Piece sizes from 1 to 80 bytes, longer than an identifier. substr cuts the last piece short.
    for (std::size_t piece = 1; piece <= 80; ++piece) {
      SCOPED_TRACE(piece);
      // A new search for each piece size, so no state carries over.
      IdentifierSearch search;
      for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
        search.feed(std::string_view(row.bytes).substr(at, piece));
      }
      EXPECT_EQ(search.result(), whole);
    }
  }
}

// A path found in KnownIdentifiers is answered from the map without opening the file. The missing
// "known" file still yields its mapped identifier, and "known-none" yields nullopt even though its
// bytes contain a uuid. Progress counts only files actually read.
TEST_F(EmbeddedIdentifier, TakesKnownIdentifiersWithoutReadingAndReportsFilesRead) {
  std::string read = folder.write("read.mov", uuid);
  std::string known = (folder / "known-but-missing.jpg").string();
  std::string knownNone = folder.write("known-none.jpg", uuid);
  KnownIdentifiers identifiers{{known, "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"},
                               {knownNone, std::nullopt}};
  std::vector<Progress> reports;
  IdentifierReading reading{&identifiers,
                            [&](const Progress& progress) { reports.push_back(progress); }};
  EXPECT_THAT(embeddedIdentifiers({read.c_str(), known.c_str(), knownNone.c_str()}, reading),
              ElementsAre(Optional(Eq(uuid)), Optional(Eq("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE")),
                          std::nullopt));
  ASSERT_FALSE(reports.empty());
  // One file was read, so the last report is 1 of 1 in the reading step.
  EXPECT_EQ(reports.back(), (Progress{ProgressStep::reading, 1, 1}));
}

// The bytes this process has read so far, as the kernel counts them.
std::uint64_t bytesReadByThisProcess() {
  // Linux only. rchar counts bytes passed through read calls by every thread of the process,
  // whether served from cache or disk. Without the file or the key, the function returns 0.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") {
      return value;
    }
  }
  return 0;
}

// Cancellation must take effect inside a single file, not only between files.
TEST_F(EmbeddedIdentifier, AStopEndsReadingInsideALargeFile) {
  // Sparse: 4 GiB to read, none of it on disk.
  constexpr std::uint64_t size = 4ULL << 30;
  FileLocation large = folder / "large.mov";
  {
    UniqueFd file(::open(large.c_str(), O_WRONLY | O_CREAT, 0644));
    // ftruncate sets the size without writing data, so reading yields zeros quickly and needs no
    // disk space.
    ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(size)), 0);
  }
  std::string path = large.string();
  Cancellation cancellation;
  // A baseline, because the process has already read bytes before this point.
  std::uint64_t before = bytesReadByThisProcess();
  // Lets the stopper leave its loop if reading ends before the threshold.
  std::atomic<bool> finished = false;
  // Stops the reading once it is well inside the file.
  std::thread stopper([&] {
    // Waits until 64u << 20 = 67,108,864 bytes have been read past the baseline, so the stop comes
    // mid-file.
    while (!finished && bytesReadByThisProcess() - before < (64u << 20)) {
      std::this_thread::yield();
    }
    cancellation.request();
  });
  // No known identifiers and no progress callback, only the cancellation. A stop must surface as a
  // thrown Cancelled, not as a result.
  EXPECT_THROW(embeddedIdentifiers({path.c_str()}, {nullptr, {}, &cancellation}), Cancelled);
  finished = true;
  stopper.join();
  // Fewer than 2 GiB of the 4 GiB read shows that reading stopped soon after the request.
  EXPECT_LT(bytesReadByThisProcess() - before, size / 2) << "reading went on after the stop";
}

// 25 levels of 250-character names give a path of over 25 × 251 = 6,275 bytes, beyond the usual
// 4,096-byte limit of Linux. The tree is built with mkdirat and openat relative to an open folder,
// since calls taking the full path would be refused.
TEST_F(EmbeddedIdentifier, ReadsFilesBelowTheSystemsPathLimit) {
  std::string deep = folder.path().string();
  UniqueFd current(::open(deep.c_str(), O_RDONLY | O_DIRECTORY));
  for (int i = 0; i < 25; ++i) {
    std::string name(250, 'd');
    ASSERT_EQ(::mkdirat(current.get(), name.c_str(), 0700), 0);
    current = UniqueFd(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
    deep += "/" + name;
  }
  UniqueFd file(::openat(current.get(), "a.mov", O_WRONLY | O_CREAT, 0644));
  ASSERT_EQ(::write(file.get(), uuid, 36), 36);
  // The full over-long path is handed over, so the reader has to reach the file without opening
  // that path in one call.
  EXPECT_THAT(embeddedIdentifier((deep + "/a.mov").c_str()), Optional(Eq(uuid)));
}

}  // namespace
}  // namespace pairwell
