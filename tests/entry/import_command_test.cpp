/*
 * Runs the import command in-process against a real library, with a ZipExtractor rooted beside the
 * inputs. Checks the ADDED, KEPT and TOTAL lines, the single ERROR line on failure, the exit
 * status and cleanup of a stopped run, and the progress line shown on a terminal. WatchedStream
 * lets the last test release a concurrent import of the same pair at the moment this run reports
 * that it is waiting for it.
 */
#include "entry/import_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <sstream>

#include "library/store/change_set.h"
#include "library/store/change_set_helpers.h"
#include "library/store/disk_photo_library.h"
#include "support/temporary_folder.h"
#include "support/workers.h"
#include "support/zip_writer.h"

namespace pairwell {
namespace {

using ::testing::HasSubstr;
using testing::TemporaryFolder;

class ImportCommandRun : public ::testing::Test {
 protected:
  // A fresh DiskPhotoLibrary per run, so a second run in one test sees only what is on disk.
  int run(const std::vector<std::string>& paths, Terminal terminal = Terminal::no) {
    std::vector<std::string_view> views(paths.begin(), paths.end());
    photos::DiskPhotoLibrary photos(library_, testing::workers());
    return runImportCommand(
        views, {scanner_, photos, testing::workers(), cancellation_, [] { return 143; }}, out_,
        err_, terminal);
  }

  // Files land in a folder named for the day of the run, so expected paths are built with
  // testing::today().
  std::string day(const std::string& name) const {
    return (library_ / testing::today() / name).native();
  }

  TemporaryFolder base_;
  TemporaryFolder inputs_;
  FileLocation library_ = base_.path() / "library";
  // Extraction folders beside the inputs, so pairs from archives come first in path order.
  PairScanner scanner_{ZipExtractor(testing::workers(), inputs_.path())};
  std::shared_ptr<Cancellation> cancellation_ = std::make_shared<Cancellation>();
  std::ostringstream out_;
  std::ostringstream err_;

  // Whether anything of an unpacked archive is still below the extraction root.
  bool unpackedFilesLeft() const {
    // The name the extraction root takes below inputs_.
    FileLocation root = inputs_ / "korvald-pairwell";
    return std::filesystem::exists(root) && !std::filesystem::is_empty(root);
  }
};

TEST_F(ImportCommandRun, PrintsWhereEachPairWentAndKeepsWhatIsThere) {
  inputs_.write("photos/IMG_1.JPG", "photo 1");
  inputs_.write("photos/IMG_1.MOV", "movie 1");
  FileLocation zip = inputs_ / "more.zip";
  testing::writeZip(zip, {{"b.heic", "photo 2"}, {"b.mov", "movie 2"}});

  // Only the folder is imported here; the zip beside it is not named, so one pair is added.
  EXPECT_EQ(run({(inputs_ / "photos").native()}), 0);
  EXPECT_EQ(out_.str(), "ADDED\t" + day("IMG_1.JPG") + "\t" + day("IMG_1.MOV") + "\nTOTAL\t1\n");
  EXPECT_EQ(err_.str(), "");

  out_.str("");
  // Now the zip's pair is added, and the folder's pair, already in the library, is reported KEPT
  // with its existing paths; the archive's extracted files must be gone afterwards.
  EXPECT_EQ(run({zip.native(), (inputs_ / "photos").native()}), 0);
  EXPECT_EQ(out_.str(), "ADDED\t" + day("b.heic") + "\t" + day("b.mov") + "\nKEPT\t" +
                            day("IMG_1.JPG") + "\t" + day("IMG_1.MOV") + "\nTOTAL\t2\n");
  EXPECT_FALSE(unpackedFilesLeft());
}

TEST_F(ImportCommandRun, ControlCharactersInPathsAreEscaped) {
  // The one photo and one movie in the folder form a pair, and the movie is stored under the
  // photo's stem, so both printed names end in the same escaped tab and newline.
  inputs_.write("p/a\tb\n.jpg", "photo");
  inputs_.write("p/clip.mov", "movie");
  EXPECT_EQ(run({(inputs_ / "p").native()}), 0);
  EXPECT_EQ(out_.str(),
            "ADDED\t" + day("a\\tb\\n.jpg") + "\t" + day("a\\tb\\n.mov") + "\nTOTAL\t1\n");
}

TEST_F(ImportCommandRun, AFailureWritesOnlyTheErrorLine) {
  // A lone unsupported file fails the whole run, and the message names the file without its
  // folder.
  EXPECT_EQ(run({inputs_.write("notes.txt", "x").native()}), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "ERROR\t不支持的文件：notes.txt\n");

  err_.str("");
  inputs_.write("p/a.jpg", "photo");
  inputs_.write("p/a.mov", "movie");
  std::filesystem::create_directories(library_ / testing::today());
  // Today's folder is made read-only, so writing the pair fails with a permission error.
  std::filesystem::permissions(library_ / testing::today(), std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
  EXPECT_EQ(run({(inputs_ / "p").native()}), 1);
  EXPECT_EQ(err_.str(), "ERROR\t没有获得“照片”写入权限。无法写入文件夹“" +
                            (library_ / testing::today()).native() + "”：没有权限。\n");
}

TEST_F(ImportCommandRun, OutputThatCannotBeWrittenIsNoSuccessAndSaysSo) {
  inputs_.write("p/a.jpg", "photo");
  inputs_.write("p/a.mov", "movie");
  out_.setstate(std::ios::badbit);

  EXPECT_EQ(run({(inputs_ / "p").native()}), 1);

  std::string err = err_.str();
  EXPECT_THAT(err, ::testing::StartsWith("ERROR\t无法写入标准输出："));
  // Exactly one line: the output failure is reported once and no other error follows it.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(ImportCommandRun, AStoppedRunRollsBackAndRemovesItsFolders) {
  FileLocation zip = inputs_ / "live.zip";
  testing::writeZip(zip, {{"a.jpg", "photo"}, {"a.mov", "movie"}});
  // Stopped before the run starts: nothing may be printed, and both the day folder and any
  // extraction are removed.
  cancellation_->request();

  EXPECT_EQ(run({zip.native()}), 143);

  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(std::filesystem::exists(library_ / testing::today()));
  EXPECT_FALSE(unpackedFilesLeft());
}

TEST_F(ImportCommandRun, OnATerminalOneLineShowsTheWritingAndIsClearedAfterwards) {
  inputs_.write("p/a.jpg", "photo");
  inputs_.write("p/a.mov", "movie");
  EXPECT_EQ(run({(inputs_ / "p").native()}, Terminal::yes), 0);
  // Progress goes to the error stream, is overwritten in place and is cleared at the end.
  EXPECT_THAT(err_.str(), HasSubstr("\r正在写入“照片”：0.0/0.0 MB\x1b[K"));
  EXPECT_THAT(err_.str(), ::testing::EndsWith("\r\x1b[K"));
  EXPECT_THAT(out_.str(), HasSubstr("TOTAL\t1\n"));
}

// A stream that keeps what is written to it and calls `onShown` once when `awaited` shows.
class WatchedStream : public std::ostream {
 public:
  WatchedStream(std::string awaited, std::function<void()> onShown)
      : std::ostream(&buffer_), buffer_(std::move(awaited), std::move(onShown)) {}
  std::string text() {
    std::lock_guard lock(buffer_.mutex);
    return buffer_.text;
  }

 private:
  struct Buffer : std::streambuf {
    Buffer(std::string awaited, std::function<void()> onShown)
        : awaited(std::move(awaited)), onShown(std::move(onShown)) {}
    // Single characters go through xsputn, so every write takes the same lock and the same check.
    int_type overflow(int_type c) override {
      if (c != traits_type::eof()) {
        char byte = static_cast<char>(c);
        xsputn(&byte, 1);
      }
      return c;
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
      std::lock_guard lock(mutex);
      text.append(bytes, static_cast<std::size_t>(count));
      // The search runs over all the text so far, so the awaited line is found even when it is
      // written in pieces; exchange clears onShown so it fires at most once.
      if (onShown && text.find(awaited) != std::string::npos) {
        std::exchange(onShown, nullptr)();
      }
      return count;
    }
    std::string awaited;
    std::function<void()> onShown;
    std::mutex mutex;
    std::string text;
  };
  Buffer buffer_;
};

TEST_F(ImportCommandRun, OnATerminalOneLineSaysItWaitsForAnotherImportOfTheSamePairs) {
  FileLocation photo = inputs_.write("p/a.jpg", "photo");
  FileLocation movie = inputs_.write("p/a.mov", "movie");
  // Another import of the same pair, held after naming it until this one says it waits (or
  // has ended without).
  testing::OnceSignal waited;
  WatchedStream err("\r正在等待另一个导入写完同样的照片……\x1b[K", [&] { waited.tell(true); });
  testing::OnceSignal named;
  auto other = std::async(std::launch::async, [&] {
    // The callback runs once the other import has named the pair, and holds that import there
    // until waited is told.
    testing::applySet(library_, testing::today(), {{photo, movie}}, {}, [&](std::size_t) {
      named.tell(true);
      waited.wait();
    });
    // Tells false once applySet returns, so the wait below ends even if the callback never ran.
    named.tell(false);
  });
  ASSERT_TRUE(named.wait());

  photos::DiskPhotoLibrary photos(library_, testing::workers());
  std::string folder = (inputs_ / "p").native();
  std::vector<std::string_view> paths{folder};
  EXPECT_EQ(runImportCommand(
                paths, {scanner_, photos, testing::workers(), cancellation_, [] { return 143; }},
                out_, err, Terminal::yes),
            0)
      << err.text();
  // Releases the other import in case the waiting line never appeared, so other.get() cannot hang.
  waited.tell(false);
  other.get();

  // The other import wrote the pair first, so this run reports it as kept.
  EXPECT_EQ(out_.str(), "KEPT\t" + day("a.jpg") + "\t" + day("a.mov") + "\nTOTAL\t1\n");
  EXPECT_THAT(err.text(), ::testing::EndsWith("\r\x1b[K"));
}

}  // namespace
}  // namespace pairwell
