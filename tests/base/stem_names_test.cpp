/*
 * Tests how stems for new files are shortened, numbered and split. fittedStem cuts a base so that
 * stem, suffix, dot and extension fit within kLongestFileName bytes without splitting a UTF-8
 * character. StemPicker hands out free stems against a TakenStems store, matching by
 * case-insensitive key and continuing numbering from the last suffix it gave. numberedStem splits
 * a key into its base and number. StemsInMemory keeps keys in a set and counts the store calls, so
 * the picker's cost can be bounded.
 */
#include "base/stem_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace pairwell {
namespace {

// Concatenates piece the given number of times, so each row states its width as a count.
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
  // Worked widths: 246 + 5 suffix bytes + dot + 3 = 255. 82 three-byte characters are 246 bytes,
  // plus 4 suffix bytes, a dot and 4 gives 255, where 83 characters would give 258. 62 four-byte
  // characters plus a dot and 3 give 252, where 63 would give 256.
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
    // Whatever the row, the stem with its dot and extension must stay within the limit; with no
    // extension, no dot is counted.
    EXPECT_LE(stem.size() + (row.extensionBytes > 0 ? row.extensionBytes + 1 : 0),
              kLongestFileName);
  }
}

// The stems of a folder held in memory, counting how often the picker asks.
class StemsInMemory : public TakenStems {
 public:
  explicit StemsInMemory(std::initializer_list<const char*> stems) {
    for (const char* stem : stems) {
      // Names are stored as stemKey values, so lookups compare keys rather than the names as
      // written.
      keys_.insert(stemKey(stem));
    }
  }

  bool hasKey(const std::string& key) override {
    ++questions;
    return keys_.contains(key);
  }
  // Scans upward from from until a numbered key is absent; the whole scan counts as a single
  // question.
  std::uint64_t firstUntakenSuffix(const std::string& baseKey, std::uint64_t from) override {
    ++questions;
    while (keys_.contains(baseKey + " (" + std::to_string(from) + ")")) {
      ++from;
    }
    return from;
  }
  void addKey(const std::string& key) override { keys_.insert(key); }

  std::size_t questions = 0;

 private:
  std::set<std::string> keys_;
};

TEST(StemNamesTest, FreeStemsIgnoreCaseAndContinueFromTheLastSuffix) {
  // Keys (2) and (4) are taken, leaving gaps the picker must step over.
  StemsInMemory taken{"IMG_1", "img_1 (2)", "IMG_1 (4)", "Straße"};
  StemPicker stems(taken);

  std::vector<std::string> picked;
  for (const char* base : {"IMG_1", "Img_1", "IMG_1", "IMG_2", "IMG_2", "STRASSE", "straße"}) {
    picked.push_back(stems.takeFreeStem(base, 3));
  }

  // Traced: IMG_1 is taken and so is (2), giving (3). Img_1 has the same key and continues after
  // 3, skipping the taken (4), to give (5). STRASSE keeps its own key because lowercasing does not
  // turn ß into ss, while straße meets Straße and becomes (2).
  EXPECT_THAT(picked, ::testing::ElementsAre("IMG_1 (3)", "Img_1 (5)", "IMG_1 (6)", "IMG_2",
                                             "IMG_2 (2)", "STRASSE", "straße (2)"));
  // Picked stems are added to the store as keys, so the last pick shows up as a lowercase key.
  EXPECT_TRUE(taken.hasKey("img_1 (6)"));
  EXPECT_FALSE(taken.hasKey("img_1 (7)"));
}

TEST(StemNamesTest, ManyLivePhotosOfOneNameAskAFewQuestionsEach) {
  StemsInMemory taken{};
  StemPicker stems(taken);

  for (int i = 0; i < 1000; ++i) {
    stems.takeFreeStem("IMG_1", 3);
  }

  // The first pick takes the plain stem and the next 999 take (2) to (1000), so the 1001st pick is
  // (1001).
  EXPECT_EQ(stems.takeFreeStem("IMG_1", 3), "IMG_1 (1001)");
  // Each pick asks whether the plain stem is free, where the run of numbers ends and whether
  // that stem is free: never a question per stem handed out before.
  EXPECT_LE(taken.questions, 3u * 1001);
}

TEST(StemNamesTest, NumberedStemsSplitIntoBaseAndNumber) {
  struct Row {
    const char* key;
    const char* base;
    std::uint64_t number;
  };
  // Only a final space, an opening parenthesis and a number above 1 without leading zeros count as
  // a suffix. Anything else is the whole base with number 1, and of two suffixes only the last is
  // split off.
  const Row rows[] = {
      {"img_1 (3)", "img_1", 3},
      {"img_1 (12)", "img_1", 12},
      {"img_1", "img_1", 1},
      {"img_1 (1)", "img_1 (1)", 1},
      {"img_1 (02)", "img_1 (02)", 1},
      {"img_1 (x)", "img_1 (x)", 1},
      {"(2)", "(2)", 1},
      {" (2)", "", 2},
      {"a (2) (3)", "a (2)", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    NumberedStem numbered = numberedStem(row.key);
    EXPECT_EQ(numbered.baseKey, row.base);
    EXPECT_EQ(numbered.number, row.number);
  }
}

TEST(StemNamesTest, StemIsTheNameWithoutItsLastExtension) {
  EXPECT_EQ(stemOf("IMG_0001.HEIC"), "IMG_0001");
  EXPECT_EQ(stemOf("a.b.mov"), "a.b");
  EXPECT_EQ(stemOf("noextension"), "noextension");
  // A leading dot alone does not start an extension.
  EXPECT_EQ(stemOf(".hidden"), ".hidden");
}

}  // namespace
}  // namespace pairwell
