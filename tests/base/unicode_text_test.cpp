/*
 * Tests the text helpers used for keys and names. caseFoldedKey normalizes and lowercases, so
 * canonically equivalent names in either case share a key. lowercased and nfc change only the
 * valid UTF-8 stretches and pass other bytes through unchanged. trimmedWhitespaceAndNewlines
 * strips Unicode white space and line breaks at the two ends only.
 */
#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace pairwell {
namespace {

TEST(UnicodeText, CaseFoldedKeysAreEqualForCanonicallyEquivalentTextInAnyCase) {
  // "É" precomposed and as E + combining acute, in both cases.
  EXPECT_EQ(caseFoldedKey("\xC3\x89t\xC3\xA9"), caseFoldedKey("E\xCC\x81T\x65\xCC\x81"));
  EXPECT_EQ(caseFoldedKey("IMG_0001"), "img_0001");
  EXPECT_EQ(caseFoldedKey("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF");  // ΣΟ -> σο
  EXPECT_NE(caseFoldedKey("straße"), caseFoldedKey("STRASSE"));      // lower-casing, not folding
}

TEST(UnicodeText, LowerCasingUsesTheFullLocaleIndependentMapping) {
  // U+0130 becomes "i" and U+0307 whatever the user's locale is.
  EXPECT_EQ(lowercased("\xC4\xB0MG"), "i\xCC\x87mg");
  EXPECT_EQ(lowercased("IMG"), "img");
}

TEST(UnicodeText, NamesThatAreNotUtf8ChangeOnlyInTheirValidStretches) {
  struct Row {
    const char* name;
    std::string text;
    std::string lower;
    std::string normalized;
  };
  // In each row, the valid stretches on either side of the bad bytes are lowercased or composed as
  // usual, while the bad bytes stay where they are, unchanged.
  const Row rows[] = {
      {"invalid bytes in the middle", "IMG\xFF\xC0X", "img\xFF\xC0x", "IMG\xFF\xC0X"},
      {"non-ASCII stretches on both sides",
       "\xC3\x89\xFF"
       "E\xCC\x81",
       "\xC3\xA9\xFF\x65\xCC\x81", "\xC3\x89\xFF\xC3\x89"},
      {"a surrogate", "A\xED\xA0\x80", "a\xED\xA0\x80", "A\xED\xA0\x80"},
      {"an overlong form and a cut-off sequence", "\xC0\xAFQ\xE7\x85", "\xC0\xAFq\xE7\x85",
       "\xC0\xAFQ\xE7\x85"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row is invalid as a whole; the single check after the loop shows that a complete
    // three-byte sequence passes.
    EXPECT_FALSE(isValidUtf8(row.text));
    EXPECT_EQ(lowercased(row.text), row.lower);
    EXPECT_EQ(nfc(row.text), row.normalized);
  }
  EXPECT_TRUE(isValidUtf8("\xE7\x85\xA7"));
}

TEST(UnicodeText, TrimsWhiteSpaceAndLineBreaksAtBothEndsOnly) {
  struct Row {
    const char* name;
    const char* text;
    const char* trimmed;
  };
  // Inner breaks stay because trimming stops at the first character that is not white space, from
  // either end.
  const Row rows[] = {
      {"blanks and a line break", "  bad archive\n", "bad archive"},
      {"inner line breaks stay", "\tone\ntwo\r\n", "one\ntwo"},
      {"unicode spaces", "\xE3\x80\x80x\xC2\xA0\xE2\x80\xA8", "x"},
      {"next line", "\xC2\x85x\xC2\x85", "x"},
      {"only blanks", " \n ", ""},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(trimmedWhitespaceAndNewlines(row.text), row.trimmed);
  }
}

}  // namespace
}  // namespace pairwell
