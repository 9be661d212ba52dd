// The export command in-process, with injected streams, on a real library in a temporary folder.
#include "entry/export_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "library/store/change_set_helpers.h"
#include "support/workers.h"

namespace pairwell {
namespace {

using testing::applySet;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::writePair;

// Builds a real library with two pairs, one with a tab in its stem to exercise escaping, plus an
// empty destination folder; every member lives for a single test.
class ExportCommandRun : public ::testing::Test {
 protected:
  ExportCommandRun() {
    applySet(library_, "2026-12-17",
             {writePair(sources_.path(), "IMG_0001", "photo 1", "movie 1"),
              writePair(sources_.path(), "a\tb", "photo 2", "movie 2")});
    std::filesystem::create_directories(into_);
  }

  // Converts owning strings to the views runExportCommand takes; the views stay valid because
  // paths and folder outlive the call. The lambda supplies the exit status for a stopped run,
  // which the cancellation test expects back.
  int run(std::optional<std::string> folder, const std::vector<std::string>& paths,
          photos::ExportFormat format = photos::ExportFormat::originals,
          Terminal terminal = Terminal::no) {
    std::vector<std::string_view> views(paths.begin(), paths.end());
    std::optional<std::string_view> folderView;
    if (folder) {
      folderView = *folder;
    }
    return runExportCommand(folderView, format, views,
                            {library_, &testing::workers(), &cancellation_, [] { return 143; }},
                            out_, err_, terminal);
  }

  // Path of a file in the fixture's library day folder, as the command receives it.
  std::string inLibrary(const std::string& name) const {
    return (library_ / "2026-12-17" / name).native();
  }

  testing::TemporaryFolder base_;
  testing::TemporaryFolder sources_;
  FileLocation library_ = base_.path() / "library";
  FileLocation into_ = base_.path() / "out";
  Cancellation cancellation_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ExportCommandRun, PrintsEveryFileWrittenThenTheNumberOfLivePhotos) {
  // Three files of two pairs: both files of IMG_0001 count once, so TOTAL is 2. Each pair is
  // written photo then movie, in the order the pairs were first named rather than by name.
  EXPECT_EQ(run(into_.native(),
                {inLibrary("a\tb.MOV"), inLibrary("IMG_0001.JPG"), inLibrary("IMG_0001.MOV")}),
            0);
  std::string out = into_.native();
  // The tab in the stem is printed as a backslash and t, so each line keeps its tab-separated
  // fields.
  EXPECT_EQ(out_.str(), "EXPORTED\t" + out + "/a\\tb.JPG\n" + "EXPORTED\t" + out + "/a\\tb.MOV\n" +
                            "EXPORTED\t" + out + "/IMG_0001.JPG\n" + "EXPORTED\t" + out +
                            "/IMG_0001.MOV\n" + "TOTAL\t2\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(testing::readFile(into_ / "IMG_0001.MOV"), "movie 1");

  // Again into the same folder: numbered, as the library numbers stems.
  out_.str("");
  // Only the JPG is named, yet both files of the pair are written.
  EXPECT_EQ(run(into_.native(), {inLibrary("IMG_0001.JPG")}), 0);
  EXPECT_EQ(out_.str(), "EXPORTED\t" + out + "/IMG_0001 (2).JPG\nEXPORTED\t" + out +
                            "/IMG_0001 (2).MOV\nTOTAL\t1\n");
}

TEST_F(ExportCommandRun, ARelativeFolderIsPrintedAbsolute) {
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(base_.path());
  int status = run("./out/../out", {inLibrary("IMG_0001.JPG")});
  // Restored before the checks, so later tests do not run inside a folder that is about to be
  // removed.
  std::filesystem::current_path(before);
  EXPECT_EQ(status, 0) << err_.str();
  // The relative folder comes back as the absolute destination, with its dot and parent segments
  // resolved.
  EXPECT_THAT(out_.str(), StartsWith("EXPORTED\t" + into_.native() + "/IMG_0001.JPG\n"));
}

TEST_F(ExportCommandRun, AFailureWritesOnlyTheErrorLineAndLeavesNothing) {
  std::string missing = (base_.path() / "missing").native();
  std::string stranger = sources_.write("IMG_0009.JPG", "photo 9").native();
  struct Row {
    const char* name;
    std::optional<std::string> folder;
    std::vector<std::string> paths;
    photos::ExportFormat format;
    std::string error;
  } rows[] = {
      {"no folder",
       std::nullopt,
       {},
       photos::ExportFormat::originals,
       "没有给出导出到的文件夹。用法：pairwell --export 文件夹 [--motion-photo | --still] 路径…"},
      {"no Live Photo",
       into_.native(),
       {},
       photos::ExportFormat::originals,
       "没有给出要导出的实况照片。用法：pairwell --export 文件夹 [--motion-photo | --still] 路径…"},
      {"a path that is no Live Photo of the library",
       into_.native(),
       {inLibrary("IMG_0001.JPG"), stranger},
       photos::ExportFormat::originals,
       "“" + stranger + "”不是照片库里的实况照片。"},
      {"a folder that is missing",
       missing,
       {inLibrary("IMG_0001.JPG")},
       photos::ExportFormat::originals,
       "无法写入文件夹“" + missing + "”：文件或文件夹不存在"},
      {"a still that is no photo",
       into_.native(),
       {inLibrary("IMG_0001.JPG"), inLibrary("a\tb.JPG")},
       photos::ExportFormat::still,
       "无法把“" + inLibrary("IMG_0001.JPG") + "”转换为 JPEG：不是 HEIC 或 JPEG 照片"},
  };
  // Each row resets both streams. Every failure must give status 1, empty output, one ERROR line
  // and an empty destination, even where an earlier pair could have been written before the
  // failing one.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    out_.str("");
    err_.str("");
    EXPECT_EQ(run(row.folder, row.paths, row.format), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "ERROR\t" + row.error + "\n");
    EXPECT_THAT(testing::treeOf(into_), IsEmpty());
  }
}

TEST_F(ExportCommandRun, AStoppedRunEndsWithItsStatusAndLeavesNothing) {
  // Requested before the run, so it stops before writing anything.
  cancellation_.request();
  EXPECT_EQ(run(into_.native(), {inLibrary("IMG_0001.JPG")}), 143);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
  EXPECT_THAT(testing::treeOf(into_), IsEmpty());
}

TEST_F(ExportCommandRun, OutputThatCannotBeWrittenIsNoSuccessAndSaysSo) {
  // Every write to the output stream now fails, and the run must report that and not return 0.
  out_.setstate(std::ios::badbit);
  EXPECT_EQ(run(into_.native(), {inLibrary("IMG_0001.JPG")}), 1);
  EXPECT_THAT(err_.str(), StartsWith("ERROR\t无法写入标准输出："));
}

TEST_F(ExportCommandRun, OnATerminalOneLineShowsHowFarAndIsClearedAfterwards) {
  EXPECT_EQ(run(into_.native(), {inLibrary("IMG_0001.JPG")}, photos::ExportFormat::originals,
                Terminal::yes),
            0);
  // Progress is redrawn in place with a carriage return and an erase to the end of the line, and
  // the last write clears the line.
  EXPECT_THAT(err_.str(), HasSubstr("\r正在导出：0/1 张实况照片，0.0/0.0 MB\x1b[K"));
  EXPECT_THAT(err_.str(), HasSubstr("\r正在导出：1/1 张实况照片，0.0/0.0 MB\x1b[K"));
  EXPECT_THAT(err_.str(), EndsWith("\r\x1b[K"));
  EXPECT_THAT(out_.str(), EndsWith("TOTAL\t1\n"));
}

}  // namespace
}  // namespace pairwell
