/*
 * Tests for the list command, run against a library folder inside a temporary folder. Each test
 * fills the library with change sets from the store helpers, then calls runListCommand with string
 * streams and checks the exact text. A successful run writes one tab-separated LIVE line per photo
 * and then a TOTAL count, with status 0. A failure writes only an ERROR line on the error stream,
 * with status 1.
 */
#include "entry/list_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "library/store/change_set_helpers.h"

namespace pairwell {
namespace {

using testing::applySet;
using testing::writePair;

class ListCommandRun : public ::testing::Test {
 protected:
  int run() { return runListCommand(library_, out_, err_); }

  testing::TemporaryFolder base_;
  testing::TemporaryFolder sources_;
  // Initialised from base_, so it must stay declared after base_; members are built in declaration
  // order.
  FileLocation library_ = base_.path() / "library";
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ListCommandRun, AMissingLibraryListsNothingAndIsNotMade) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(out_.str(), "TOTAL\t0\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(std::filesystem::exists(library_));
}

TEST_F(ListCommandRun, ListsEveryLivePhotoInGridOrderWithEscapedPaths) {
  applySet(library_, "2026-12-16", {writePair(sources_.path(), "old", "p0", "m0")});
  applySet(library_, "2026-12-17",
           {writePair(sources_.path(), "b\tc", "p1", "m1"),
            writePair(sources_.path(), "a", "p2", "m2")});
  EXPECT_EQ(run(), 0);
  std::string day17 = (library_ / "2026-12-17").native();
  std::string day16 = (library_ / "2026-12-16").native();
  // The newer day comes first, and within a day names are sorted, so "a" precedes "b\tc". The tab
  // in the name is written as the two characters backslash and t, so it cannot split the line.
  EXPECT_EQ(out_.str(), "LIVE\t2026-12-17\t" + day17 + "/a.JPG\t" + day17 + "/a.MOV\n" +
                            "LIVE\t2026-12-17\t" + day17 + "/b\\tc.JPG\t" + day17 + "/b\\tc.MOV\n" +
                            "LIVE\t2026-12-16\t" + day16 + "/old.JPG\t" + day16 + "/old.MOV\n" +
                            "TOTAL\t3\n");
}

TEST_F(ListCommandRun, LivePhotosWhoseFilesAreGoneAreNotListed) {
  applySet(
      library_, "2026-12-17",
      {writePair(sources_.path(), "a", "p1", "m1"), writePair(sources_.path(), "b", "p2", "m2")});
  // With one half of "a" removed, only "b" stays live, so it is the last LIVE line and the total
  // is 1.
  std::filesystem::remove(library_ / "2026-12-17" / "a.MOV");
  EXPECT_EQ(run(), 0);
  EXPECT_THAT(out_.str(), ::testing::EndsWith("/b.MOV\nTOTAL\t1\n"));
}

TEST_F(ListCommandRun, AnUnreadableLibraryIsAnErrorLine) {
  // A plain file where the library folder should be makes opening it fail.
  testing::writeFile(library_, "not a folder");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_THAT(err_.str(), ::testing::StartsWith("ERROR\t无法打开照片库“" + library_.native()));
}

}  // namespace
}  // namespace pairwell
