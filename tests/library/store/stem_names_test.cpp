/*
 * Tests stem naming: shortening a base name to fit a suffix and an extension into the longest file
 * name, picking free stems in a StemIndex without regard to case, and cutting a name's last
 * extension.
 */
#include "library/store/stem_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pairwell::photos {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

TEST(StemNamesTest, LongBasesAreShortenedAtACharacterBoundaryToFitTheirSuffixAndExtension) {
  struct Row {
    const char* name;
    std::string base;
    std::string suffix;
    std::size_t extensionBytes;
    std::string expected;
  };
  // With a longest name of 255 bytes, 300 a's with a 4-byte extension keep 255 - 5 = 250 bytes,
  // and with " (12)" and a 3-byte extension 251 - 5 = 246. "照" is 3 bytes, so 246 bytes hold 82 of
  // them, and 251 bytes hold 62 four-byte "😀". Bytes that are not UTF-8 are cut at the exact
  // limit.
  const Row rows[] = {
      {"short names stay", "IMG_0001", " (2)", 4, "IMG_0001 (2)"},
      {"ascii cut to 250 + dot + extension", repeated("a", 300), "", 4, repeated("a", 250)},
      {"room for the suffix", repeated("a", 300), " (12)", 3, repeated("a", 246) + " (12)"},
      {"three-byte characters never split", repeated("照", 100), " (2)", 4,
       repeated("照", 82) + " (2)"},
      {"four-byte characters never split", repeated("😀", 70), "", 3, repeated("😀", 62)},
      {"bytes that are not UTF-8 cut anywhere", repeated("\xff", 300), "", 3,
       repeated("\xff", 251)},
      {"no extension", repeated("b", 300), "", 0, repeated("b", 255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string stem = fittedStem(row.base, row.suffix, row.extensionBytes);
    EXPECT_EQ(stem, row.expected);
    EXPECT_LE(stem.size() + (row.extensionBytes > 0 ? row.extensionBytes + 1 : 0),
              kLongestFileName);
  }
}

TEST(StemNamesTest, FreeStemsIgnoreCaseAndContinueFromTheLastSuffix) {
  StemIndex stems;
  // IMG_1 and its (2) in another case are taken, so the first IMG_1 gets (3). Later requests skip
  // the taken (4) and go on to (5) and (6). Straße blocks straße but not STRASSE.
  for (const char* taken : {"IMG_1", "img_1 (2)", "IMG_1 (4)", "Straße"}) {
    stems.addTaken(taken);
  }

  std::vector<std::string> picked;
  for (const char* base : {"IMG_1", "Img_1", "IMG_1", "IMG_2", "IMG_2", "STRASSE", "straße"}) {
    picked.push_back(stems.takeFreeStem(base, 3));
  }

  EXPECT_THAT(picked, ::testing::ElementsAre("IMG_1 (3)", "Img_1 (5)", "IMG_1 (6)", "IMG_2",
                                             "IMG_2 (2)", "STRASSE", "straße (2)"));
  EXPECT_TRUE(stems.isTaken("img_1 (6)"));
  EXPECT_FALSE(stems.isTaken("IMG_1 (7)"));
}

TEST(StemNamesTest, StemIsTheNameWithoutItsLastExtension) {
  EXPECT_EQ(stemOf("IMG_0001.HEIC"), "IMG_0001");
  EXPECT_EQ(stemOf("a.b.mov"), "a.b");
  EXPECT_EQ(stemOf("noextension"), "noextension");
  EXPECT_EQ(stemOf(".hidden"), ".hidden");
}

}  // namespace
}  // namespace pairwell::photos
