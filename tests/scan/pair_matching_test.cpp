/*
 * Checks matchPairs, which takes photo and video paths and returns LivePhotoPair values. Each
 * holds the photo, the video, and the photo's identifier read from its bytes. matched() writes
 * each file with its identifier inside, runs the matching, and renders every pair as
 * "photo|video|identifier" relative to the folder, with "-" for none. Photos are taken in byte
 * order of their paths, and each claims one free video. The parameterized cases spell out which
 * video a photo prefers.
 */
#include "scan/pair_matching.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temporary_folder.h"

namespace pairwell {
namespace {

using testing::TemporaryFolder;

// Two different identifiers in upper case, the form pairs report.
constexpr const char* U = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
constexpr const char* V = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

struct File {
  // The path below the temporary folder. Subfolders are created as needed.
  std::string name;        // relative to the test's folder
  // An empty string gives the file no identifier, since "data  data" contains nothing of the right
  // shape.
  std::string identifier;  // empty for none
};

// "photo|video|identifier" for each pair, names relative to the folder.
std::vector<std::string> matched(const std::vector<File>& files) {
  // The folder is deleted when matched returns, so the pairs are rendered to strings before then.
  TemporaryFolder folder;
  std::vector<std::string> input;
  for (const File& file : files) {
    // The identifier sits between filler words, so it must be found mid-file rather than at the
    // start.
    input.push_back(folder.write(file.name, "data " + file.identifier + " data"));
  }
  std::vector<std::string> pairs;
  for (const LivePhotoPair& pair : matchPairs(input)) {
    pairs.push_back(pair.photo.lexically_relative(folder.path()).string() + "|" +
                    pair.video.lexically_relative(folder.path()).string() + "|" +
                    pair.identifier.value_or("-"));
  }
  return pairs;
}

struct Case {
  const char* name;
  std::vector<File> input;
  std::vector<std::string> pairs;
};

class MatchPairs : public ::testing::TestWithParam<Case> {};

// Greedy: once a photo takes a video, later photos cannot have it. In
// ATakenMovieInTheFolderLeavesTheNextChoice, here/IMG.heic sorts before here/IMG.jpg and takes
// here/IMG.mov, which leaves elsewhere/IMG.mov for the jpg. The output follows photo path order,
// and photos left without a video do not appear.
TEST_P(MatchPairs, PairsGreedilyInPhotoPathOrder) {
  EXPECT_EQ(matched(GetParam().input), GetParam().pairs);
}

// Suffix for expected strings whose pair carries identifier U.
const std::string withU = std::string("|") + U;
const std::string withV = std::string("|") + V;

// The cases show this order. A photo whose identifier some free video carries (compared
// case-blind) takes one of those videos: first the same base name in the photo's folder, then the
// same base name anywhere, then any in its folder, then the first in input order. Otherwise it
// takes a video of the same base name, its folder first, then input order. Base names match
// case-blind, by canonical equivalence for UTF-8 and by bytes otherwise. With exactly one photo
// and one video, they pair whatever their names. Only jpg, jpeg, heic and mov count.
INSTANTIATE_TEST_SUITE_P(
    Rules, MatchPairs,
    ::testing::Values(
        Case{"BaseNameThenIdentifier",
             {{"IMG_2.HEIC", U}, {"IMG_1.MOV", ""}, {"clip.mov", U}, {"IMG_1.JPG", ""}},
             {"IMG_1.JPG|IMG_1.MOV|-", "IMG_2.HEIC|clip.mov" + withU}},
        Case{"UnknownIdentifierFallsBackToBaseNameAndKeepsThePhotosIdentifier",
             {{"IMG_1.JPG", V}, {"IMG_1.MOV", ""}, {"IMG_2.HEIC", U}, {"clip.mov", U}},
             {"IMG_1.JPG|IMG_1.MOV" + withV, "IMG_2.HEIC|clip.mov" + withU}},
        Case{"SinglePairWhateverTheNames", {{"A.jpg", ""}, {"B.mov", ""}}, {"A.jpg|B.mov|-"}},
        Case{"SinglePairCarriesThePhotosIdentifier",
             {{"B.mov", V}, {"A.jpg", U}},
             {"A.jpg|B.mov" + withU}},
        Case{"TwoPhotosOneUnrelatedVideo", {{"A.jpg", ""}, {"C.jpg", ""}, {"B.mov", ""}}, {}},
        Case{"FirstPhotoInPathOrderTakesTheVideo",
             {{"IMG_1.JPG", ""}, {"IMG_1.MOV", ""}, {"IMG_1.HEIC", ""}},
             {"IMG_1.HEIC|IMG_1.MOV|-"}},
        Case{"BaseNameBeforeALaterPhotosIdentifier",
             {{"y.jpg", U}, {"x.mov", U}, {"x.jpg", ""}},
             {"x.jpg|x.mov|-"}},
        Case{"ExtensionsInAnyCaseOthersIgnored",
             {{"a.Jpeg", ""},
              {"a.MoV", ""},
              {"b.heif", ""},
              {"b.mov", ""},
              {"c.png", ""},
              {"c.mp4", ""},
              {"c.m4v", ""},
              {"d.jpg", ""}},
             {"a.Jpeg|a.MoV|-"}},
        Case{"FoldersDoNotMatter",
             {{"photos/IMG_9.jpg", ""}, {"movies/img_9.MOV", ""}, {"other.jpg", ""}},
             {"photos/IMG_9.jpg|movies/img_9.MOV|-"}},
        Case{"FirstFreeVideoUnderTheIdentifierInInputOrder",
             {{"z.mov", U}, {"a.mov", U}, {"p.jpg", U}, {"q.jpg", U}, {"r.jpg", U}},
             {"p.jpg|z.mov" + withU, "q.jpg|a.mov" + withU}},
        Case{"FirstFreeVideoByBaseNameInInputOrder",
             {{"two/IMG.mov", ""}, {"one/IMG.MOV", ""}, {"IMG.jpg", ""}, {"x/IMG.heic", ""}},
             {"IMG.jpg|two/IMG.mov|-", "x/IMG.heic|one/IMG.MOV|-"}},
        Case{"PathOrderIsByteOrderNotNumericNorCaseBlind",
             {{"IMG_2.JPG", U},
              {"IMG_10.JPG", U},
              {"v.mov", U},
              {"a.jpg", V},
              {"Z.jpg", V},
              {"w.mov", V}},
             {"IMG_10.JPG|v.mov" + withU, "Z.jpg|w.mov" + withV}},
        Case{"IdentifierMatchIgnoresTheLetterCaseInTheFiles",
             {{"p.jpg", "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}, {"v.mov", U}, {"w.mov", ""}},
             {"p.jpg|v.mov" + withU}},
        Case{"UnicodeBaseNamesMatchByCanonicalEquivalenceIgnoringCase",
             {{"\xC3\x89t\xC3\xA9.jpg", ""}, {"E\xCC\x81T\x45\xCC\x81.mov", ""}, {"x.jpg", ""}},
             {"\xC3\x89t\xC3\xA9.jpg|E\xCC\x81T\x45\xCC\x81.mov|-"}},
        Case{"DottedCapitalIMatchesItsFullLowerCase",
             {{"\xC4\xB0MG.jpg", ""}, {"i\xCC\x87mg.mov", ""}, {"x.jpg", ""}},
             {"\xC4\xB0MG.jpg|i\xCC\x87mg.mov|-"}},
        Case{"NamesThatAreNotUtf8MatchByTheirBytes",
             {{"\xFF\xFE.jpg", ""}, {"\xFF\xFE.mov", ""}, {"\xFE\xFF.mov", ""}},
             {"\xFF\xFE.jpg|\xFF\xFE.mov|-"}},
        Case{"NamesThatAreNotUtf8MatchIgnoringCaseAroundTheirOtherBytes",
             {{"A\xFF.jpg", ""}, {"b\xFF.MOV", ""}, {"a\xFF.MOV", ""}},
             {"A\xFF.jpg|a\xFF.MOV|-"}},
        Case{"EditedCopiesStayWithTheirOwnMoviesUnderOneIdentifier",
             {{"IMG_E0014.MOV", U},
              {"IMG_0014.MOV", U},
              {"IMG_0014.HEIC", U},
              {"IMG_E0014.HEIC", U}},
             {"IMG_0014.HEIC|IMG_0014.MOV" + withU, "IMG_E0014.HEIC|IMG_E0014.MOV" + withU}},
        Case{"TheSameNameUnderAnotherIdentifierDoesNotWin",
             {{"IMG_1.MOV", V}, {"clip.mov", U}, {"IMG_1.JPG", U}},
             {"IMG_1.JPG|clip.mov" + withU}},
        Case{"HalvesOfOneFolderStayTogetherByBaseName",
             {{"DCIM/101APPLE/IMG_0001.MOV", ""},
              {"DCIM/100APPLE/IMG_0001.MOV", ""},
              {"DCIM/101APPLE/IMG_0001.HEIC", ""},
              {"DCIM/100APPLE/IMG_0001.HEIC", ""}},
             {"DCIM/100APPLE/IMG_0001.HEIC|DCIM/100APPLE/IMG_0001.MOV|-",
              "DCIM/101APPLE/IMG_0001.HEIC|DCIM/101APPLE/IMG_0001.MOV|-"}},
        Case{"HalvesOfOneFolderStayTogetherUnderOneIdentifier",
             {{"b/IMG_1.MOV", U}, {"a/IMG_1.MOV", U}, {"a/IMG_1.JPG", U}, {"b/IMG_1.JPG", U}},
             {"a/IMG_1.JPG|a/IMG_1.MOV" + withU, "b/IMG_1.JPG|b/IMG_1.MOV" + withU}},
        Case{"UnderAnIdentifierTheBaseNameInTheFolderComesFirst",
             {{"elsewhere/clip.mov", U},
              {"here/clip.mov", U},
              {"elsewhere/IMG.mov", U},
              {"here/IMG.mov", U},
              {"here/IMG.jpg", U}},
             {"here/IMG.jpg|here/IMG.mov" + withU}},
        Case{"UnderAnIdentifierTheBaseNameAnywhereComesBeforeTheFolder",
             {{"elsewhere/clip.mov", U},
              {"here/clip.mov", U},
              {"elsewhere/IMG.mov", U},
              {"here/IMG.jpg", U}},
             {"here/IMG.jpg|elsewhere/IMG.mov" + withU}},
        Case{"UnderAnIdentifierTheFolderComesBeforeInputOrder",
             {{"elsewhere/clip.mov", U}, {"here/clip.mov", U}, {"here/IMG.jpg", U}},
             {"here/IMG.jpg|here/clip.mov" + withU}},
        Case{"ByBaseNameTheFolderComesBeforeInputOrder",
             {{"elsewhere/IMG.mov", ""}, {"here/img.MOV", ""}, {"here/IMG.jpg", ""}},
             {"here/IMG.jpg|here/img.MOV|-"}},
        Case{"ATakenMovieInTheFolderLeavesTheNextChoice",
             {{"elsewhere/IMG.mov", ""},
              {"here/IMG.mov", ""},
              {"here/IMG.heic", ""},
              {"here/IMG.jpg", ""}},
             {"here/IMG.heic|here/IMG.mov|-", "here/IMG.jpg|elsewhere/IMG.mov|-"}},
        Case{"NoPhotosOrNoVideos", {{"a.mov", ""}, {"b.mov", ""}}, {}}, Case{"Empty", {}, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Byte order puts "B.jpg" (0x42) before "a.jpg" (0x61). B.jpg takes b.mov by case-blind base name,
// a.jpg takes a.mov, and b.jpg is left without a movie.
TEST(MatchPairsOrder, PairsComeInPhotoPathOrder) {
  EXPECT_EQ(matched({{"b.mov", ""}, {"B.jpg", ""}, {"a.mov", ""}, {"a.jpg", ""}, {"b.jpg", ""}}),
            (std::vector<std::string>{"B.jpg|b.mov|-", "a.jpg|a.mov|-"}));
}

}  // namespace
}  // namespace pairwell
