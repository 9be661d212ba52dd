/*
 * Tests ZipExtractor, which unpacks a ZIP file into a fresh folder below a private root under a
 * base folder. It returns an UnpackedArchive that holds a locked folder handle, the bytes written
 * and the identifiers found in the written files. The fixture builds one extractor on a shared
 * worker pool and a temporary base. unzipError turns each expected ImporterError into a value, so
 * table-driven cases can compare its kind and payload. The cases cover name decoding across
 * encodings, duplicate names, refusal of hostile, damaged, split and non-ZIP input with a one-line
 * reason and nothing left behind, cancellation, cleanup of folders left by dead runs, and write
 * failures.
 */
#include "scan/zip_extraction.h"

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include "scan/importer_error.h"
#include "support/temporary_folder.h"
#include "support/workers.h"
#include "support/zip_writer.h"

namespace pairwell {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;
using testing::permissionsOf;
using testing::TemporaryFolder;
using testing::writeZip;
using testing::ZipEntry;

// The identifier the scan is expected to report. One entry below holds it in lowercase, and the
// scan is still expected to report it in this uppercase form.
constexpr const char* kEmbeddedIdentifier = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

// Lists every path below `folder`, relative to it and sorted, so tables compare regardless of
// directory order. An error ends the walk instead of throwing: a root that was never created gives
// an empty list.
std::vector<std::string> namesIn(const FileLocation& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (std::filesystem::recursive_directory_iterator entry(folder, ignored), end;
       !ignored && entry != end; entry.increment(ignored)) {
    names.push_back(entry->path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t currentUmask() {
  // umask can only be read by setting it, so it is set to 0 and then restored at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Whether another open file description could take the folder's lock now.
bool isLocked(const FileLocation& folder) {
  // A separate open creates a new open file description, so flock conflicts with a lock the
  // extractor holds even within this process. EWOULDBLOCK tells a held lock apart from other
  // failures.
  UniqueFd other(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return other.valid() && ::flock(other.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

class ZipExtraction : public ::testing::Test {
 protected:
  // The plain root name, which the checks here expect for the fixture's base folder.
  FileLocation root() const { return base / "korvald-pairwell"; }

  // If extract does not throw, the test is marked failed and noPairs() is returned only so there
  // is a value; its kind differs from unzipFailed, so row checks fail as well.
  ImporterError unzipError(const FileLocation& zip) {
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
  // Declared after base because members are initialized in declaration order, so base's path
  // exists when the extractor is built.
  ZipExtractor extractor{testing::workers(), base.path()};
};

TEST_F(ZipExtraction, UnpacksIntoAFreshLockedUuidFolderBelowAPrivateRoot) {
  FileLocation zip = inputs / "my \"live\" 照片.zip";
  writeZip(zip, {{"IMG_0001.JPG", "photo"}, {"sub/照片 1.MOV", "movie"}});
  // The test runs under the C locale: entry names must come out right all the same.
  UnpackedArchive first = extractor.extract(zip);
  // Extracting the same zip twice must give two distinct folders under the root, each named like a
  // version 4 UUID in uppercase hex.
  UnpackedArchive second = extractor.extract(zip);

  FileLocation folder = first.folder->path();
  EXPECT_EQ(folder.parent_path(), root());
  EXPECT_NE(folder, second.folder->path());
  EXPECT_TRUE(std::regex_match(folder.filename().string(),
                               std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                          "[0-9A-F]{12}")));
  EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"IMG_0001.JPG", "sub", "sub/照片 1.MOV"}));
  EXPECT_EQ(testing::readFile(folder / "sub/照片 1.MOV"), "movie");
  // 10 is the 5 bytes of "photo" plus the 5 bytes of "movie"; the "sub" folder adds nothing.
  EXPECT_EQ(first.bytesWritten, 10u);
  EXPECT_EQ(permissionsOf(root()), 0700u);
  EXPECT_EQ(permissionsOf(folder), 0700u);

  // The lock lasts while the UnpackedArchive holds the folder, and release() ends it.
  EXPECT_TRUE(isLocked(folder));
  first.folder->release();
  EXPECT_FALSE(isLocked(folder));
}

TEST_F(ZipExtraction, HostileOrBrokenArchivesFailWithOneLineReasonAndLeaveNothing) {
  struct Row {
    const char* name;
    std::vector<ZipEntry> entries;
    const char* reason;
  };
  // 3000 entries that each declare 0xFFFFFFFF bytes, about 12.9 TB in all, so the free-space check
  // must refuse before anything is written.
  std::vector<ZipEntry> hugeDeclarations;
  for (int i = 0; i < 3000; ++i) {
    hugeDeclarations.push_back(
        {.name = "big" + std::to_string(i) + ".mov", .declaredSize = 0xFFFFFFFFu});
  }
  const Row rows[] = {
      {"an encrypted entry",
       {{"a.jpg", "x"}, {.name = "IMG.MOV", .content = "x", .encrypted = true}},
       "条目已加密，无法解压：IMG.MOV"},
      {"more data than declared",
       {{.name = "a.mov", .content = std::string(5000, 'x'), .declaredSize = 10}},
       "条目比它声明的大小更大：a.mov"},
      {"less data than declared",
       {{.name = "a.mov", .content = "short", .declaredSize = 100}},
       "条目已损坏，大小与声明的不符：a.mov"},
      {"a name leading outside",
       {{"ok.jpg", "x"}, {"a/../../escape.jpg", "x"}},
       "条目指向解压文件夹之外：a/../../escape.jpg"},
      {"more than the free space", hugeDeclarations, "临时文件夹的剩余空间不够"},
      {"a file where a folder must go", {{"a", "x"}, {"a/b.jpg", "x"}}, "无法创建文件夹“a”"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileLocation zip = inputs / "hostile.zip";
    writeZip(zip, row.entries);
    ImporterError error = unzipError(zip);
    EXPECT_EQ(error.kind(), ImporterError::Kind::unzipFailed);
    // Only the reason must appear somewhere in the payload.
    EXPECT_THAT(error.payload(), HasSubstr(row.reason));
    // After each failure the root must be empty: no partly extracted folder remains.
    EXPECT_THAT(namesIn(root()), IsEmpty());
  }
}

// Other archive formats, plain text and an empty file all get the same payload, and the root is
// not created for any of them.
TEST_F(ZipExtraction, OnlyTheZipFormatIsRead) {
  for (const char* format : {"ustar", "pax", "cpio", "7zip", "mtree", "iso9660"}) {
    SCOPED_TRACE(format);
    FileLocation zip = inputs / (std::string(format) + ".zip");
    testing::writeArchiveInFormat(zip, format, {"IMG.JPG", "IMG.MOV"});
    EXPECT_EQ(unzipError(zip).payload(), "不是 ZIP 文件");
  }
  EXPECT_EQ(unzipError(inputs.write("notes.zip", "just some text\n")).payload(), "不是 ZIP 文件");
  EXPECT_EQ(unzipError(inputs.write("empty.zip", "")).payload(), "不是 ZIP 文件");
  EXPECT_FALSE(std::filesystem::exists(root()));
}

std::string bytesOf(const FileLocation& file) {
  return testing::readFile(file);
}

void writeBytes(const FileLocation& file, const std::string& bytes) {
  // Binary mode keeps the crafted bytes unchanged.
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ZipExtraction, SplitDamagedAndUnsupportedArchivesSayWhyInOneLine) {
  struct Row {
    const char* name;
    // Writes the archive into `folder`; returns the file to unpack.
    std::function<FileLocation(const FileLocation& folder)> write;
    std::string reason;
  };
  const std::vector<ZipEntry> pair = {{"IMG.JPG", "photo"}, {"IMG.MOV", "movie"}};
  // The shared middle of every split-archive reason. Each row puts the quoted input name before it
  // and a merge command after it; the command is built from the name's stem plus .zip, quoted for
  // the shell when it holds a space, as in 'my live.zip'.
  const std::string split =
      "是分卷压缩包的一部分，须先把各分卷合并成一个文件再导入：例如 zip -s 0 ";
  const Row rows[] = {
      {"the first part of a split archive, named on its own",
       [&](const FileLocation& folder) {
         writeZip(folder / "whole.zip", pair);
         // A short file that starts with the four bytes this test uses for the first part of a
         // split archive.
         writeBytes(folder / "part.bin",
                    "PK\x07\x08" + bytesOf(folder / "whole.zip").substr(0, 50));
         return folder / "part.bin";
       },
       "“part.bin”" + split + "part.zip --out part-合并.zip"},
      {"the last part of a split archive beside its first",
       [&](const FileLocation& folder) {
         // A .z01 beside the .zip marks the .zip as the last part of a split set.
         writeBytes(folder / "my live.z01", "PK\x07\x08 first part");
         writeBytes(folder / "my live.zip", "the middle of an entry");
         return folder / "my live.zip";
       },
       "“my live.zip”" + split + "'my live.zip' --out 'my live-合并.zip'"},
      {"the last part of a split archive on its own",
       [&](const FileLocation& folder) {
         // The end record of an archive whose directory lies on the second disk.
         std::string end("PK\x05\x06\x01\x00\x01\x00\x01\x00\x01\x00", 12);
         // Ten zero bytes complete the end record: 12 + 10 gives the 22-byte minimum an end record
         // has.
         end += std::string(10, '\0');
         writeBytes(folder / "live.zip", "the end of an entry" + end);
         return folder / "live.zip";
       },
       "“live.zip”" + split + "live.zip --out live-合并.zip"},
      {"a ZIP file without its end",
       [&](const FileLocation& folder) {
         writeZip(folder / "whole.zip", pair);
         // The first 40 bytes hold part of an entry but no central directory.
         writeBytes(folder / "cut.zip", bytesOf(folder / "whole.zip").substr(0, 40));
         return folder / "cut.zip";
       },
       "ZIP 文件已损坏，找不到完整的目录"},
      {"an entry whose bytes changed",
       [&](const FileLocation& folder) {
         writeZip(folder / "bad.zip", {{"IMG.JPG", "photo"}, {"IMG.MOV", "movie bytes"}});
         std::string bytes = bytesOf(folder / "bad.zip");
         // The content is stored as is, so changing one letter keeps every size right and leaves
         // only the checksum to disagree.
         bytes[bytes.find("movie bytes")] = 'M';
         writeBytes(folder / "bad.zip", bytes);
         return folder / "bad.zip";
       },
       "条目已损坏，校验和不符：IMG.MOV"},
      {"an entry compressed with Deflate64",
       [&](const FileLocation& folder) {
         writeZip(folder / "d64.zip",
                  {{"IMG.JPG", "photo"}, {.name = "IMG.MOV", .content = "packed", .method = 9}});
         return folder / "d64.zip";
       },
       "条目使用了不支持的压缩方法 Deflate64（编号 9），请先用 unzip 或 7z 解压后再导入：IMG.MOV"},
      {"an entry compressed by a method without a name",
       [&](const FileLocation& folder) {
         // 77 has no name in the reason, only its number.
         writeZip(folder / "odd.zip", {{.name = "IMG.MOV", .content = "packed", .method = 77}});
         return folder / "odd.zip";
       },
       "条目使用了不支持的压缩方法（编号 77），请先用 unzip 或 7z 解压后再导入：IMG.MOV"},
      {"a name flagged as UTF-8 that is not",
       [&](const FileLocation& folder) {
         // 0xFF never occurs in UTF-8, so a name flagged as UTF-8 cannot be valid.
         writeZip(folder / "flag.zip", {{"IMG\xFF.JPG", "photo"}});
         return folder / "flag.zip";
       },
       "ZIP 文件已损坏，有条目的名称标明是 UTF-8，却不是有效的 UTF-8"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryFolder folder;
    ImporterError error = unzipError(row.write(folder.path()));
    EXPECT_EQ(error.kind(), ImporterError::Kind::unzipFailed);
    // Unlike the hostile table, this one requires the whole reason to match exactly.
    EXPECT_EQ(error.payload(), row.reason);
    EXPECT_THAT(namesIn(root()), IsEmpty());
  }
}

TEST_F(ZipExtraction, AReasonIsOneLineOfAtMost500Characters) {
  // The name leads outside through a/../ and holds a newline after 3005 bytes. The reason is the
  // 12-character prefix, then 487 characters of name ending in 'x', then the ellipsis: 12 + 487 +
  // 1 = 500 characters. In bytes, the ellipsis counts three, which gives the size expected below.
  std::string name = "a/../" + std::string(3000, 'x') + "\n" + std::string(3000, 'y') + ".jpg";
  FileLocation zip = inputs / "long.zip";
  writeZip(zip, {{name, "x"}});
  std::string reason = unzipError(zip).payload();
  EXPECT_THAT(reason, Not(HasSubstr("\n")));
  EXPECT_EQ(reason.size(), std::string("条目指向解压文件夹之外：").size() + 487 + 3);
  EXPECT_THAT(reason, ::testing::EndsWith("x…"));
}

TEST_F(ZipExtraction, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  FileLocation fifo = inputs / "stream.zip";
  // An open for reading on a FIFO would block until a writer came; the extractor must refuse it as
  // not a regular file instead of waiting.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // errorDescription puts the unzip-failure prefix before the payload.
  EXPECT_EQ(unzipError(fifo).errorDescription(), "ZIP 解压失败：stream.zip：不是普通文件");
  EXPECT_EQ(unzipError(inputs / "missing.zip").errorDescription(),
            "ZIP 解压失败：无法打开“missing.zip”：文件或文件夹不存在");
  EXPECT_FALSE(std::filesystem::exists(root()));
}

TEST_F(ZipExtraction, NamesAreDecodedByTheirFlagAndOwnersModesAndLinksAreNotApplied) {
  TemporaryFolder outside;
  FileLocation zip = inputs / "odd.zip";
  // The entries carry a code-page name, modes of 0 and setuid, symlinks pointing outside, a path
  // through a linked folder, absolute and dotted paths, a data descriptor and a repeated name. The
  // expected list shows absolute and dotted paths made relative, no link.jpg, and the repeat
  // numbered.
  writeZip(zip, {{.name = "caf\x82 \x9B.jpg", .content = "cp437", .utf8Name = false},
                 {.name = "照片.mov", .content = "utf8"},
                 {.name = "sealed.jpg", .content = "x", .permissions = 0},
                 {.name = "setuid.mov", .content = "x", .permissions = 04777},
                 {.name = "locked/", .type = ZipEntry::Type::folder, .permissions = 0},
                 {"locked/inner.jpg", "x"},
                 {"link.jpg", (outside / "target.jpg").string(), ZipEntry::Type::symbolicLink},
                 {"linked", outside.path().string(), ZipEntry::Type::symbolicLink},
                 {"linked/through.jpg", "x"},
                 {"/absolute/x.jpg", "x"},
                 {"./dotted/./y.jpg", "x"},
                 {.name = "descriptor.mov", .content = "after", .dataDescriptor = true},
                 {"again.jpg", "first"},
                 {"again.jpg", "second"}});
  UnpackedArchive unpacked = extractor.extract(zip);
  FileLocation folder = unpacked.folder->path();
  EXPECT_EQ(namesIn(folder),
            (std::vector<std::string>{"absolute", "absolute/x.jpg", "again (2).jpg", "again.jpg",
                                      "café ¢.jpg", "descriptor.mov", "dotted", "dotted/y.jpg",
                                      "linked", "linked/through.jpg", "locked", "locked/inner.jpg",
                                      "sealed.jpg", "setuid.mov", "照片.mov"}));
  // "linked" must be a real folder, checked without following links, and `outside` must stay
  // empty, so neither symlink was made.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder / "linked")));
  EXPECT_THAT(namesIn(outside.path()), IsEmpty());
  // Files get the default 0666 less the umask, such as 0644 under umask 022, whatever modes the
  // entries carry, setuid included.
  const mode_t fileMode = 0666 & ~currentUmask();
  for (const char* file : {"sealed.jpg", "setuid.mov", "locked/inner.jpg"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(permissionsOf(folder / file), fileMode);
  }
  // The folder entry's mode 0 is not applied either; folders come out 0700.
  EXPECT_EQ(permissionsOf(folder / "locked"), 0700u);
  EXPECT_EQ(testing::readFile(folder / "descriptor.mov"), "after");
  EXPECT_EQ(testing::readFile(folder / "again.jpg"), "first");
  EXPECT_EQ(testing::readFile(folder / "again (2).jpg"), "second");
}

// "照片/实况 1.HEIC" and "茅.JPG" as Windows set to Chinese writes them; the second is valid UTF-8
// too ("é.JPG").
const std::string gbkPhoto = "\xD5\xD5\xC6\xAC/\xCA\xB5\xBF\xF6 1.HEIC";
const std::string gbkAlsoUtf8 = "\xC3\xA9.JPG";

// Each row is written, extracted and compared as a whole sorted name list. Rows pin which reading
// wins when bytes fit several encodings. A lone unflagged name that is valid UTF-8 is still
// expected in its GBK reading, and a flagged name stays UTF-8 whatever its unflagged neighbours
// use. Decomposed forms come out composed, and a Unicode path field wins over the raw name.
TEST_F(ZipExtraction, NamesComeOutRightFromEveryCommonMaker) {
  struct Row {
    const char* name;
    std::vector<ZipEntry> entries;
    std::vector<std::string> names;
  };
  const Row rows[] = {
      {"macOS: decomposed UTF-8 without the flag, data descriptors, AppleDouble files",
       {{.name = "E\xCC\x81te\xCC\x81 2024/", .type = ZipEntry::Type::folder, .utf8Name = false},
        {.name = "E\xCC\x81te\xCC\x81 2024/Cafe\xCC\x81 1.HEIC",
         .content = "photo",
         .utf8Name = false,
         .dataDescriptor = true},
        {.name = "__MACOSX/E\xCC\x81te\xCC\x81 2024/._Cafe\xCC\x81 1.HEIC",
         .content = "resource fork",
         .utf8Name = false,
         .dataDescriptor = true}},
       {"__MACOSX", "__MACOSX/Été 2024", "__MACOSX/Été 2024/._Café 1.HEIC", "Été 2024",
        "Été 2024/Café 1.HEIC"}},
      {"Linux zip: UTF-8 without the flag",
       {{.name = "Café 1.HEIC", .content = "photo", .utf8Name = false},
        {.name = "照片.MOV", .content = "movie", .utf8Name = false}},
       {"Café 1.HEIC", "照片.MOV"}},
      {"Chinese Windows: GBK",
       {{.name = gbkPhoto, .content = "photo", .utf8Name = false},
        {.name = gbkAlsoUtf8, .content = "photo", .utf8Name = false},
        {.name = "IMG.MOV", .content = "movie", .utf8Name = false}},
       {"IMG.MOV", "照片", "照片/实况 1.HEIC", "茅.JPG"}},
      {"Chinese Windows: GBK beyond GB2312",
       {{.name = "\xCD\xF5\x86\xB4_\xBB\xE9\xB6Y.HEIC", .content = "photo", .utf8Name = false},
        {.name = "\xB4\xBA\xBD\xDA_\xD1\xCC\xBB\xA8.MOV", .content = "movie", .utf8Name = false}},
       {"春节_烟花.MOV", "王喆_婚禮.HEIC"}},
      {"Japanese Windows: Shift-JIS",
       {{.name = "\x8E\xCA\x90^/\x82\xB3\x82\xAD\x82\xE7.HEIC",
         .content = "photo",
         .utf8Name = false}},
       {"写真", "写真/さくら.HEIC"}},
      {"Western European Windows: code page 850",
       {{.name = "S\xC6o_Jo\xC6o.JPG", .content = "photo", .utf8Name = false}},
       {"São_João.JPG"}},
      {"Chinese Windows: one GBK name, valid UTF-8 too",
       {{.name = "\xC3\xA8.JPG", .content = "photo", .utf8Name = false}},
       {"猫.JPG"}},
      {"the same bytes marked as UTF-8", {{.name = "\xC3\xA8.JPG", .content = "photo"}}, {"è.JPG"}},
      {"a marked name that alone would read as GBK beside an unmarked one in code page 850",
       {{.name = "\xC3\xA8.JPG", .content = "photo"},
        {.name = "S\xC6o_Jo\xC6o.MOV", .content = "movie", .utf8Name = false}},
       {"São_João.MOV", "è.JPG"}},
      {"Western Windows: code page 437",
       {{.name = "Caf\x82_3001.JPG", .content = "photo", .utf8Name = false}},
       {"Café_3001.JPG"}},
      {"7-Zip on Chinese Windows: GBK, and UTF-8 with the flag where GBK has no character",
       {{.name = gbkPhoto, .content = "photo", .utf8Name = false},
        {.name = "\xF0\x9F\x98\x80.MOV", .content = "movie"},
        {.name = gbkAlsoUtf8, .content = "photo", .utf8Name = false}},
       {"照片", "照片/实况 1.HEIC", "茅.JPG", "😀.MOV"}},
      {"a Unicode path field beside a name in code page 437",
       {{.name = gbkPhoto,
         .content = "photo",
         .utf8Name = false,
         .unicodePath = "照片/实况 1.HEIC"},
        {.name = "Caf\x82.MOV", .content = "movie", .utf8Name = false}},
       {"Café.MOV", "照片", "照片/实况 1.HEIC"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One zip path is reused for every row; each extraction still gets its own folder.
    FileLocation zip = inputs / "names.zip";
    writeZip(zip, row.entries);
    UnpackedArchive unpacked = extractor.extract(zip);
    EXPECT_EQ(namesIn(unpacked.folder->path()), row.names);
  }
}

// Each row lists every regular file with its content, which checks both the numbering and which
// entry kept the plain name. Clashes are judged after NFC normalization but with case kept. A
// numbered candidate that another name already takes, even in another case, is skipped: in the
// fifth row the second IMG.JPG skips (2), then skips (3) because of img (3).jpg, and so becomes
// IMG (4).JPG.
TEST_F(ZipExtraction, AFileWhoseNameAnEarlierOneTookIsKeptUnderANumberedName) {
  struct Row {
    const char* name;
    std::vector<ZipEntry> entries;
    // Every file written, by its path, with what it holds.
    std::map<std::string, std::string> files;
  };
  const Row rows[] = {
      {"the same name twice",
       {{"IMG_0200.HEIC", "first"}, {"IMG_0200.HEIC", "second"}, {"IMG_0200.MOV", "movie"}},
       {{"IMG_0200.HEIC", "first"}, {"IMG_0200 (2).HEIC", "second"}, {"IMG_0200.MOV", "movie"}}},
      {"three times in a folder",
       {{"DCIM/IMG.HEIC", "1"}, {"DCIM/IMG.HEIC", "2"}, {"DCIM/IMG.HEIC", "3"}},
       {{"DCIM/IMG.HEIC", "1"}, {"DCIM/IMG (2).HEIC", "2"}, {"DCIM/IMG (3).HEIC", "3"}}},
      {"names equal in NFC",
       {{.name = "Cafe\xCC\x81.JPG", .content = "decomposed", .utf8Name = false},
        {.name = "Caf\xC3\xA9.JPG", .content = "composed", .utf8Name = false}},
       {{"Café.JPG", "decomposed"}, {"Café (2).JPG", "composed"}}},
      {"names that differ in case alone, as this file system keeps them",
       {{"IMG.JPG", "upper"}, {"img.jpg", "lower"}},
       {{"IMG.JPG", "upper"}, {"img.jpg", "lower"}}},
      {"a numbered name another entry has, also in another case",
       {{"IMG.JPG", "a"}, {"IMG (2).JPG", "b"}, {"img (3).jpg", "c"}, {"IMG.JPG", "d"}},
       {{"IMG.JPG", "a"}, {"IMG (2).JPG", "b"}, {"img (3).jpg", "c"}, {"IMG (4).JPG", "d"}}},
      {"the same name in two folders is no clash",
       {{"a/IMG.JPG", "a"}, {"b/IMG.JPG", "b"}},
       {{"a/IMG.JPG", "a"}, {"b/IMG.JPG", "b"}}},
      {"no extension", {{"notes", "1"}, {"notes", "2"}}, {{"notes", "1"}, {"notes (2)", "2"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileLocation zip = inputs / "twice.zip";
    writeZip(zip, row.entries);
    UnpackedArchive unpacked = extractor.extract(zip);
    std::map<std::string, std::string> files;
    for (const std::string& name : namesIn(unpacked.folder->path())) {
      FileLocation path = unpacked.folder->path() / name;
      // Folders are left out, so only files and their contents are compared.
      if (std::filesystem::is_regular_file(path)) {
        files[name] = testing::readFile(path);
      }
    }
    EXPECT_EQ(files, row.files);
  }
}

TEST_F(ZipExtraction, FilesKeepTheirEntrysModificationTime) {
  const std::time_t taken = 1600000000;  // 2020-09-13, an even number of seconds
  FileLocation zip = inputs / "dated.zip";
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 40; ++i) {
    // Forty 100000-byte entries, each two seconds apart: ZIP's DOS time keeps even seconds only,
    // so each stamp must come back exactly.
    entries.push_back({.name = "IMG_" + std::to_string(i) + ".MOV",
                       .content = std::string(100000, 'x'),
                       .modified = taken + 2 * i});
  }
  entries.push_back({.name = "sub/IMG.JPG", .content = "photo", .modified = taken});
  writeZip(zip, entries);
  UnpackedArchive unpacked = extractor.extract(zip);

  for (const ZipEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    struct stat status {};
    ASSERT_EQ(::stat((unpacked.folder->path() / entry.name).c_str(), &status), 0);
    // Files in subfolders must keep their time too; every entry here sets modified.
    EXPECT_EQ(status.st_mtim.tv_sec, *entry.modified);
  }
}

TEST_F(ZipExtraction, FindsIdentifiersWhileWritingAndReportsBytesWritten) {
  std::string movie(3 << 20, 'm');
  // Across the border of two pieces of the archive's reads.
  movie.replace((1 << 20) - 20, 36, kEmbeddedIdentifier);
  FileLocation zip = inputs / "ids.zip";
  // notes.txt holds the identifier but is expected to be absent from identifiers, while none.heic
  // is present with no value.
  writeZip(zip, {{"IMG.JPG", std::string("Exif ") + "3f2504e0-4f89-11d3-9a0c-0305e82c3301"},
                 {"sub/IMG.MOV", movie},
                 {"none.heic", "nothing here"},
                 {"notes.txt", kEmbeddedIdentifier}});
  std::vector<std::uint64_t> reports;
  UnpackedArchive unpacked =
      extractor.extract(zip, [&](std::uint64_t written) { reports.push_back(written); });

  std::string folder = unpacked.folder->path().native();
  EXPECT_THAT(
      unpacked.identifiers,
      ::testing::UnorderedElementsAre(
          ::testing::Pair(folder + "/IMG.JPG", Optional(std::string(kEmbeddedIdentifier))),
          ::testing::Pair(folder + "/sub/IMG.MOV", Optional(std::string(kEmbeddedIdentifier))),
          ::testing::Pair(folder + "/none.heic", std::nullopt)));
  // 41 is "Exif " plus the 36-character identifier in IMG.JPG, 12 is "nothing here" and 36 is
  // notes.txt; every file counts, scanned or not.
  std::uint64_t total = 41 + movie.size() + 12 + 36;
  EXPECT_EQ(unpacked.bytesWritten, total);
  ASSERT_FALSE(reports.empty());
  // Progress reports never decrease and end at the full total.
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), total);
  // survey sums the declared sizes without extracting, and it throws the same error type for a
  // file that is no archive.
  EXPECT_EQ(extractor.survey(zip).declaredBytes, total);
  EXPECT_THROW(extractor.survey(inputs.write("text.zip", "no archive")), ImporterError);
}

TEST_F(ZipExtraction, StopsInsideALargeEntryWhenCancelledAndRemovesItsFolder) {
  FileLocation zip = inputs / "large.zip";
  // The first progress report requests cancellation, so extraction must throw Cancelled before the
  // 16 MiB entry is fully written and must remove the folder it started.
  writeZip(zip, {{"IMG.MOV", std::string(16 << 20, 'x')}, {"IMG.JPG", "x"}});
  Cancellation cancellation;
  std::uint64_t lastReport = 0;
  EXPECT_THROW(extractor.extract(
                   zip,
                   [&](std::uint64_t written) {
                     lastReport = written;
                     cancellation.request();
                   },
                   &cancellation),
               Cancelled);
  EXPECT_LT(lastReport, 16u << 20);
  EXPECT_THAT(namesIn(root()), IsEmpty());
}

TEST_F(ZipExtraction, RemovesFoldersThatDeadRunsLeftButNoLiveRunsFolder) {
  FileLocation zip = inputs / "a.zip";
  writeZip(zip, {{"IMG.JPG", "x"}});
  UnpackedArchive living = extractor.extract(zip);
  const std::string dead = "11111111-2222-4333-8444-555555555555";
  // A folder named as a UUID stands for a run that died; "deep" loses all permissions, so it
  // cannot be listed, yet it must still be removed.
  base.write("korvald-pairwell/" + dead + "/deep/IMG.MOV", "left behind");
  std::filesystem::permissions(root() / dead / "deep", std::filesystem::perms::none);
  base.write("korvald-pairwell/not-ours/kept.txt", "x");

  // The next extraction sweeps the root. The dead UUID folder goes; "not-ours" stays because its
  // name is no UUID, and the living folder stays because it is still locked.
  UnpackedArchive next = extractor.extract(zip);
  EXPECT_FALSE(std::filesystem::exists(root() / dead));
  EXPECT_TRUE(std::filesystem::exists(living.folder->path() / "IMG.JPG"));
  EXPECT_TRUE(std::filesystem::exists(root() / "not-ours/kept.txt"));

  // Once its run lets go, a folder counts as left behind.
  living.folder->release();
  extractor.extract(zip);
  // After release() the folder is unlocked, so the next sweep removes it while sparing the
  // still-held `next`.
  EXPECT_FALSE(std::filesystem::exists(living.folder->path()));
  EXPECT_TRUE(std::filesystem::exists(next.folder->path()));
}

TEST_F(ZipExtraction, AFailedWriteFailsTheArchiveWithItsReason) {
  FileLocation zip = inputs / "large.zip";
  writeZip(zip, {{"IMG.JPG", "x"}, {"big.mov", std::string(4 << 20, 'x')}});
  // In a child, so the limit on file sizes stays there. The child has workers of its own: the
  // parent's pool, whose threads the child lacks, may be left in any state by the fork.
  pid_t child = ::fork();
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    std::signal(SIGXFSZ, SIG_IGN);
    // A 1 MiB file size limit, which the 4 MiB entry cannot fit under.
    rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      ThreadPool workers(2);
      ZipExtractor(workers, base.path()).extract(zip);
    } catch (const ImporterError& error) {
      // The reason must name big.mov, and the root must be empty afterwards; 2 means the wrong
      // outcome and 1 means nothing was thrown.
      bool expected = error.payload() == "无法写入“big.mov”：文件太大" && namesIn(root()).empty();
      ::_exit(expected ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ZipExtraction, AnEntryBelowTheSystemsPathLimitIsUnpacked) {
  std::string deep;
  // Thirty folders of 200 letters each: the loop stops at 30 × 201 = 6030 bytes. Each name stays
  // below the common 255-byte name limit.
  while (deep.size() < 6000) {
    deep += std::string(200, 'd') + "/";
  }
  FileLocation zip = inputs / "deep.zip";
  writeZip(zip, {{deep + "IMG.JPG", kEmbeddedIdentifier}});
  UnpackedArchive unpacked = extractor.extract(zip);
  std::string path = unpacked.folder->path().native() + "/" + deep + "IMG.JPG";
  EXPECT_THAT(unpacked.identifiers[path], Optional(std::string(kEmbeddedIdentifier)));
  // embeddedIdentifier is called on the full path directly, and it must agree with what extraction
  // reported.
  EXPECT_THAT(embeddedIdentifier(path.c_str()), Optional(std::string(kEmbeddedIdentifier)));
}

// Runs `work` in a child process as the user `uid`; returns its exit status.
int runAs(uid_t uid, const std::function<int()>& work) {
  pid_t child = ::fork();
  if (child == 0) {
    // The group ids go first, while the process still has the right to change them; 90 marks a
    // failed switch.
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      ::_exit(90);
    }
    // Any exception from `work` leaves 91 as the exit status.
    int status = 91;
    try {
      status = work();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // -1 reports a child that did not exit normally, for example one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExtractionRoot, TwoUsersUnpackIntoOneStickyFolderAndNeitherCanSquatTheOther) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as two users";
  }
  TemporaryFolder folder;
  std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
  FileLocation shared = folder.makeFolder("shared");
  std::filesystem::permissions(shared,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  FileLocation zip = folder / "live.zip";
  testing::writeZip(zip, {{"IMG.JPG", "photo"}, {"IMG.MOV", "movie"}});
  ::chmod(zip.c_str(), 0644);

  // Runs in a child: with workers of its own, as the parent's pool may be left in any state by
  // the fork.
  auto unpack = [&] {
    ThreadPool workers(2);
    UnpackedArchive unpacked = ZipExtractor(workers, shared).extract(zip);
    return std::filesystem::exists(unpacked.folder->path() / "IMG.MOV") ? 0 : 1;
  };
  const uid_t first = 65534;
  const uid_t second = 54321;
  // Each user in turn unpacks into the same sticky folder.
  EXPECT_EQ(runAs(first, unpack), 0);
  EXPECT_EQ(runAs(second, unpack), 0);
  for (uid_t uid : {first, second}) {
    struct stat status {};
    // Each user's root must be owned by that user and have a mode of exactly 0700, read without
    // following links.
    FileLocation root = shared / ("korvald-pairwell-" + std::to_string(uid));
    ASSERT_EQ(::lstat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, uid);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
  }

  // A third user who made the second's root first keeps the second out, with a clear error,
  // rather than being handed the second's files.
  std::filesystem::remove_all(shared / ("korvald-pairwell-" + std::to_string(second)));
  EXPECT_EQ(
      runAs(12345,
            [&] {
              // The third user takes the second user's root name first and opens it to everyone.
              FileLocation squat = shared / ("korvald-pairwell-" + std::to_string(second));
              return ::mkdir(squat.c_str(), 0777) == 0 && ::chmod(squat.c_str(), 0777) == 0 ? 0 : 1;
            }),
      0);
  // The second user must now get an error saying the root belongs to another user; 1 means no
  // error was thrown, and 2 means a different message.
  EXPECT_EQ(runAs(second,
                  [&] {
                    try {
                      unpack();
                    } catch (const Error& error) {
                      return std::string(error.what()).find("它属于其他用户") != std::string::npos
                                 ? 0
                                 : 2;
                    }
                    return 1;
                  }),
            0);
}

}  // namespace
}  // namespace pairwell
