/*
 * Tests the two output escapers. escapedField turns every byte below 0x20 and 0x7F into a
 * backslash escape and keeps every other byte, including non-UTF-8 bytes and backslashes, so a
 * field can never forge a tab or a line. escapedLineBreaks escapes only line feed and carriage
 * return.
 */
#include "entry/output_lines.h"

#include <gtest/gtest.h>

namespace pairwell {
namespace {

TEST(OutputEscaping, FieldsEscapeEveryControlCharacterAndKeepAllOtherBytes) {
  struct Row {
    const char* name;
    std::string text;
    std::string escaped;
  };
  const Row rows[] = {
      {"ordinary name", "IMG_0001.HEIC", "IMG_0001.HEIC"},
      {"tab, line feed and carriage return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"other controls and delete", std::string("\0\x01\x1B\x1F\x7F", 5),
       "\\x00\\x01\\x1B\\x1F\\x7F"},
      {"a forged line", "x\nTOTAL\t9", "x\\nTOTAL\\t9"},
      {"UTF-8, bytes that are not UTF-8 and a backslash", "照片 \xFF\xC0\\n", "照片 \xFF\xC0\\n"},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(escapedField(row.text), row.escaped);
  }
}

TEST(OutputEscaping, ErrorTextsEscapeOnlyLineBreaks) {
  // The tab stays raw: in an error text, only the characters that would end the line are escaped.
  EXPECT_EQ(escapedLineBreaks("ZIP 解压失败：first\nsecond\r\n\tthird"),
            "ZIP 解压失败：first\\nsecond\\r\\n\tthird");
  EXPECT_EQ(escapedLineBreaks("one line"), "one line");
}

}  // namespace
}  // namespace pairwell
