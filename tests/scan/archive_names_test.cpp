#include "scan/archive_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pairwell {
namespace {

// "照片/实况 1.HEIC" as Windows set to Chinese writes it.
const std::string gbkName = "\xD5\xD5\xC6\xAC/\xCA\xB5\xBF\xF6 1.HEIC";

NameEncoding chosenFor(const std::vector<std::string>& names) {
  NameEncodingChoice choice;
  for (const std::string& name : names) {
    choice.consider(name);
  }
  return choice.chosen();
}

TEST(NameEncodingChoice, TakesUtf8ThenGb2312ThenCodePage437ForTheWholeArchive) {
  struct Row {
    const char* name;
    std::vector<std::string> names;
    NameEncoding chosen;
  };
  const Row rows[] = {
      {"no names", {}, NameEncoding::utf8},
      {"only ASCII", {"IMG_0001.HEIC", "DCIM/IMG_0001.MOV"}, NameEncoding::utf8},
      {"UTF-8 as Linux writes it", {"Été 2024/Café 1.HEIC", "照片.MOV"}, NameEncoding::utf8},
      {"decomposed UTF-8 as macOS writes it",
       {"E\xCC\x81te\xCC\x81 2024/Cafe\xCC\x81 1.HEIC"},
       NameEncoding::utf8},
      {"GBK", {"IMG.MOV", gbkName}, NameEncoding::gb18030},
      // "茅.JPG" in GBK happens to be valid UTF-8 ("é.JPG"); the other name decides.
      {"GBK with a name that reads as UTF-8 too", {"\xC3\xA9.JPG", gbkName}, NameEncoding::gb18030},
      {"code page 437", {"Caf\x82_3001.JPG"}, NameEncoding::cp437},
      {"code page 437 among GBK", {gbkName, "Caf\x82_3001.JPG"}, NameEncoding::cp437},
      // A lead byte in GBK but above GB2312's rows, as in "Ç÷" of code page 437.
      {"a pair outside GB2312's rows", {"\xF8\xA1.jpg"}, NameEncoding::cp437},
      {"a trail byte below GB2312's", {"\xB0\x40.jpg"}, NameEncoding::cp437},
      {"a lone lead byte at the end", {"IMG\xB0"}, NameEncoding::cp437},
      {"a four-byte GB18030 character", {"\x81\x30\x81\x30.jpg", gbkName}, NameEncoding::gb18030},
      {"a four-byte sequence GB18030 does not define",
       {"\xFE\x39\xFE\x39.jpg"},
       NameEncoding::cp437},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(chosenFor(row.names), row.chosen);
  }
}

TEST(NameDecoder, GivesUtf8InNfc) {
  struct Row {
    const char* name;
    NameEncoding encoding;
    std::string raw;
    std::string decoded;
  };
  const Row rows[] = {
      {"ASCII", NameEncoding::cp437, "IMG_0001.HEIC", "IMG_0001.HEIC"},
      {"UTF-8 decomposed", NameEncoding::utf8, "Cafe\xCC\x81 1.HEIC", "Café 1.HEIC"},
      {"UTF-8 composed", NameEncoding::utf8, "照片/Café.MOV", "照片/Café.MOV"},
      {"GBK", NameEncoding::gb18030, gbkName, "照片/实况 1.HEIC"},
      {"GB18030 four bytes", NameEncoding::gb18030, "\x81\x30\x81\x30", "\u0080"},
      {"code page 437", NameEncoding::cp437, "Caf\x82_3001.JPG", "Café_3001.JPG"},
      {"code page 437 signs", NameEncoding::cp437, "\x9B \x9C \xE1", "¢ £ ß"},
      // ICU's table would turn 0x7F into U+001A.
      {"control characters stay", NameEncoding::cp437, "a\x7F\x1A\x82", "a\x7F\x1Aé"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NameDecoder(row.encoding)(row.raw), row.decoded);
  }
}

}  // namespace
}  // namespace pairwell
