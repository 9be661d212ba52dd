/*
 * Checks that NameEncodingChoice works out, from archive entry names stored as bare bytes, which
 * encoding wrote them, and that NameDecoder turns names into NFC UTF-8. Each kArchives row gives
 * an archive's raw names, the encoding that must be chosen, and the text each name must read as.
 * The first test feeds every name of one archive to a fresh choice, compares chosen() with the
 * expected encoding, then decodes every name with a decoder built from that choice. All names must
 * be considered before chosen() is asked. The second test runs the decoder alone on fixed
 * encodings.
 */
#include "scan/archive_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pairwell {

// Lets gtest print an encoding by name in failure messages. kNames is indexed by the enumerator's
// integer value, so its entries must follow the declaration order of NameEncoding, and the value
// must be below 9.
void PrintTo(NameEncoding encoding, std::ostream* out) {
  constexpr const char* kNames[] = {"UTF-8", "GB18030", "Big5",  "Shift-JIS", "code page 949",
                                    "CP437", "CP850",   "CP852", "CP866"};
  *out << kNames[static_cast<int>(encoding)];
}

namespace {

// The names of one archive as its unmarked bytes, the encoding they must be read in, and what
// they must read.
struct ArchiveNames {
  // Label shown through SCOPED_TRACE, so a failure names the archive row.
  const char* name;
  // Entry names exactly as stored in the archive, one string per entry. It may be empty.
  std::vector<std::string> raw;
  // The encoding the choice must settle on for these names.
  NameEncoding encoding;
  // Expected UTF-8 text for each raw name, in the same order as raw.
  std::vector<std::string> read;
};

// Names as the tools of each system write them: Windows in the code page of its language, with
// neither the UTF-8 flag nor a Unicode path field; Info-ZIP and macOS in UTF-8, also unflagged.
const ArchiveNames kArchives[] = {
    {"nothing but ASCII", {}, NameEncoding::utf8, {}},
    {"GBK within GB2312",
     {"\xD5\xD5\xC6\xAC/\xCA\xB5\xBF\xF6 1.HEIC", "\xD5\xD5\xC6\xAC/\xCA\xB5\xBF\xF6 1.MOV"},
     NameEncoding::gb18030,
     {"照片/实况 1.HEIC", "照片/实况 1.MOV"}},
    {"GBK with a traditional and a given-name character beside GB2312",
     {"\xCD\xF5\x86\xB4_\xBB\xE9\xB6Y.HEIC", "\xB4\xBA\xBD\xDA_\xD1\xCC\xBB\xA8.MOV"},
     NameEncoding::gb18030,
     {"王喆_婚禮.HEIC", "春节_烟花.MOV"}},
    {"GBK given-name characters outside GB2312",
     {"\xABh \x88\xD2 \xAC"
      "B \xB5t \x95N \x8F\xAA.JPG"},
     NameEncoding::gb18030,
     {"玥 堃 珺 祎 昇 彧.JPG"}},
    {"one GBK character that is valid UTF-8", {"\xC3\xA8.JPG"}, NameEncoding::gb18030, {"猫.JPG"}},
    {"two GBK characters that are valid UTF-8",
     {"\xD1\xA9\xC9\xBD.HEIC"},
     NameEncoding::gb18030,
     {"雪山.HEIC"}},
    {"GBK among which one name is valid UTF-8",
     {"\xC3\xA9.JPG", "\xD5\xD5\xC6\xAC.HEIC"},
     NameEncoding::gb18030,
     {"茅.JPG", "照片.HEIC"}},
    {"Shift-JIS",
     {"\x8E\xCA\x90^_\x82\xB3\x82\xAD\x82\xE7.HEIC"},
     NameEncoding::shiftJis,
     {"写真_さくら.HEIC"}},
    {"Big5", {"\xB7\xD3\xA4\xF9.JPG"}, NameEncoding::big5, {"照片.JPG"}},
    {"code page 949",
     {"\xBB\xE7\xC1\xF8_\xB0\xA1\xC1\xB7.HEIC"},
     NameEncoding::cp949,
     {"사진_가족.HEIC"}},
    {"code page 850", {"S\xC6o_Jo\xC6o.JPG"}, NameEncoding::cp850, {"São_João.JPG"}},
    {"code page 866",
     {"\x94\xAE\xE2\xAE_\xAB\xA5\xE2\xAE.HEIC"},
     NameEncoding::cp866,
     {"Фото_лето.HEIC"}},
    {"code page 437", {"Caf\x82_3001.JPG"}, NameEncoding::cp437, {"Café_3001.JPG"}},
    {"code page 437 signs", {"\x9B \x9C \xE1.JPG"}, NameEncoding::cp437, {"¢ £ ß.JPG"}},
    {"GBK that is valid Big5 too", {"\xC2\xC3\xD0\xD0.MOV"}, NameEncoding::gb18030, {"旅行.MOV"}},
    {"Big5 with a character GBK lacks",
     {"\xB1"
      "B\xC2\xA7_\xB7\xD3\xA4\xF9.JPG"},
     NameEncoding::big5,
     {"婚禮_照片.JPG"}},
    {"Shift-JIS katakana",
     {"\x83J\x83\x81\x83\x89_001.JPG"},
     NameEncoding::shiftJis,
     {"カメラ_001.JPG"}},
    {"code page 949 again",
     {"\xBF\xA9\xB8\xA7_\xB9\xD9\xB4\xD9.HEIC"},
     NameEncoding::cp949,
     {"여름_바다.HEIC"}},
    {"code page 852",
     {"\xA6lu\x9Cou\x9Fk\xEC_k\x85\xE5.JPG"},
     NameEncoding::cp852,
     {"Žluťoučký_kůň.JPG"}},
    {"code page 866 again", {"\x8C\xAE\xE1\xAA\xA2\xA0.JPG"}, NameEncoding::cp866, {"Москва.JPG"}},
    {"code page 437 German",
     {"Gr\x81\xE1"
      "e.JPG"},
     NameEncoding::cp437,
     {"Grüße.JPG"}},
    {"code page 850 beside 437",
     {"Se\xA4or_M\x81ller.JPG"},
     NameEncoding::cp437,
     {"Señor_Müller.JPG"}},
    {"a GBK given name whose bytes are common Big5 too",
     {"\xC0\xEE\xABh.JPG"},
     NameEncoding::gb18030,
     {"李玥.JPG"}},
    {"GBK that reads as rare Cyrillic in UTF-8",
     {"\xD2\xAF\xD2\xAF.JPG"},
     NameEncoding::gb18030,
     {"爷爷.JPG"}},
    {"Shift-JIS kanji alone, read as rare characters in GBK",
     {"\x8E\xCA\x90^.HEIC"},
     NameEncoding::shiftJis,
     {"写真.HEIC"}},
    {"code page 866 that reads as Han in GBK",
     {"\x94\xAE\xE2\xAE.JPG"},
     NameEncoding::cp866,
     {"Фото.JPG"}},
    {"code page 437 that reads as CJK punctuation in Shift-JIS",
     {"M\x81ller.JPG"},
     NameEncoding::cp437,
     {"Müller.JPG"}},
    {"code page 852 against a superscript letter of 437",
     {"\xFC"
      "eka.JPG"},
     NameEncoding::cp852,
     {"Řeka.JPG"}},
    {"UTF-8 accented, as Info-ZIP writes it",
     {"Caf\xC3\xA9.JPG"},
     NameEncoding::utf8,
     {"Café.JPG"}},
    {"UTF-8 Chinese",
     {"\xE7\x85\xA7\xE7\x89\x87/\xE5\xAE\x9E\xE5\x86\xB5 1.HEIC"},
     NameEncoding::utf8,
     {"照片/实况 1.HEIC"}},
    {"UTF-8 Japanese",
     {"\xE5\x86\x99\xE7\x9C\x9F_\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89.HEIC"},
     NameEncoding::utf8,
     {"写真_さくら.HEIC"}},
    {"UTF-8 Cyrillic",
     {"\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.HEIC"},
     NameEncoding::utf8,
     {"Фото.HEIC"}},
    {"decomposed UTF-8 as macOS writes it, with its resource forks",
     {"\xC3\x89te\xCC\x81/Cafe\xCC\x81 1.HEIC", "__MACOSX/Ete\xCC\x81/._Cafe\xCC\x81 1.HEIC"},
     NameEncoding::utf8,
     {"Été/Café 1.HEIC", "__MACOSX/Eté/._Café 1.HEIC"}},
};

// For each row, the test builds a choice from all the names, checks it, and decodes with the
// chosen encoding rather than the expected one, so the decoded names are what a caller would
// actually get.
TEST(ArchiveNames, ReadsTheNamesOfEachArchiveInTheEncodingItWasWrittenIn) {
  for (const ArchiveNames& archive : kArchives) {
    SCOPED_TRACE(archive.name);
    // A new choice for each archive keeps evidence from one row out of the next.
    NameEncodingChoice choice;
    // Every archive also holds a plain ASCII name, so the choice must not be moved by bytes that
    // every candidate reads alike. For "nothing but ASCII" it is the only name, and the result
    // must be UTF-8.
    choice.consider("IMG_0001.MOV");
    for (const std::string& name : archive.raw) {
      choice.consider(name);
    }
    // EXPECT rather than ASSERT, so a wrong choice still goes on to decode and shows both
    // mismatches.
    EXPECT_EQ(choice.chosen(), archive.encoding);
    NameDecoder decoder(choice.chosen());
    std::vector<std::string> read;
    for (const std::string& name : archive.raw) {
      // The decoder is called like a function: one raw name in, its UTF-8 text out.
      read.push_back(decoder(name));
    }
    EXPECT_EQ(read, archive.read);
  }
}

// Whatever the source encoding, the output must be UTF-8 in NFC. For example, "Cafe" followed by a
// combining acute accent comes out with the precomposed é.
TEST(NameDecoder, GivesUtf8InNfc) {
  struct Row {
    const char* name;
    NameEncoding encoding;
    // The bytes as stored, compared against decoded after conversion.
    std::string raw;
    std::string decoded;
  };
  // The rows cover these cases: ASCII unchanged under a legacy code page; already composed UTF-8
  // unchanged; a four-byte GB18030 sequence; a '/' after a double-byte Shift-JIS character kept as
  // a separator; control bytes kept while a high byte beside them is mapped; and bytes that form
  // no character becoming U+FFFD.
  const Row rows[] = {
      {"ASCII", NameEncoding::cp437, "IMG_0001.HEIC", "IMG_0001.HEIC"},
      {"UTF-8 decomposed", NameEncoding::utf8, "Cafe\xCC\x81 1.HEIC", "Café 1.HEIC"},
      {"UTF-8 composed", NameEncoding::utf8, "照片/Café.MOV", "照片/Café.MOV"},
      {"GB18030 four bytes", NameEncoding::gb18030, "\x81\x30\x81\x30", "\u0080"},
      {"Shift-JIS slash after a double-byte character", NameEncoding::shiftJis, "\x8E\xCA\x90^/a",
       "写真/a"},
      // ICU's tables would turn 0x7F into U+001A.
      {"control characters stay", NameEncoding::cp437, "a\x7F\x1A\x82", "a\x7F\x1Aé"},
      {"control characters stay in code page 866", NameEncoding::cp866, "a\x7F\x1A\x94",
       "a\x7F\x1AФ"},
      {"bytes that do not decode", NameEncoding::big5, "\xB7", "\uFFFD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A temporary decoder per row, called at once on the raw bytes.
    EXPECT_EQ(NameDecoder(row.encoding)(row.raw), row.decoded);
  }
}

}  // namespace
}  // namespace pairwell
