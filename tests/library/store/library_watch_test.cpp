// The library's watch over real folders with the kernel's file events: which folders it follows
// as other programs make, rename and move them, and under which names it reports them.
#include "library/store/library_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/temporary_folder.h"

namespace pairwell::photos {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

class LibraryWatchTest : public ::testing::Test {
 protected:
  // What the watch reports from now until `path` is among it, under a generous deadline.
  std::set<FileLocation> changesUntil(const FileLocation& path) {
    std::set<FileLocation> changed;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!changed.contains(path) && std::chrono::steady_clock::now() < deadline) {
      pollfd events{watch_.descriptor(), POLLIN, 0};
      ::poll(&events, 1, 100);
      for (FileLocation& changedPath : watch_.changes()) {
        changed.insert(std::move(changedPath));
      }
    }
    return changed;
  }

  // What the watch reports of the writing of a file into `folder`: every change up to that of
  // a file written into the library after it, as events come in order.
  std::set<FileLocation> changesOfWritingInto(const FileLocation& folder) {
    folders_.write(fs::relative(folder / "IMG_0001.JPG", folders_.path()).native(), "photo");
    folders_.write("library/marker" + std::to_string(++markers_), "");
    return changesUntil(library_);
  }

  testing::TemporaryFolder folders_;
  FileLocation library_ = folders_.makeFolder("library");
  FileLocation outside_ = folders_.makeFolder("outside");
  LibraryWatch watch_;
  int markers_ = 0;
};

TEST_F(LibraryWatchTest, DayFoldersAreFollowedUnderTheNamesTheyHaveNow) {
  struct Row {
    const char* name;
    // Before the watch starts, then while it follows the library.
    std::function<void()> before;
    std::function<void()> act;
    // Where a file is written then, and under which name that must be reported, if at all.
    FileLocation writtenInto;
    std::optional<FileLocation> reportedAs;
    // A name it must not be reported under.
    std::optional<FileLocation> notReportedAs;
  };
  auto folder = [this](const char* name) { return library_ / name; };
  const std::vector<Row> rows{
      {"a folder made", [] {}, [&] { fs::create_directory(folder("2026-12-20")); },
       folder("2026-12-20"), folder("2026-12-20"), std::nullopt},
      {"a folder moved in", [&] { fs::create_directory(outside_ / "2026-12-21"); },
       [&] { fs::rename(outside_ / "2026-12-21", folder("2026-12-21")); }, folder("2026-12-21"),
       folder("2026-12-21"), std::nullopt},
      {"a folder renamed", [&] { fs::create_directory(folder("2026-12-22")); },
       [&] { fs::rename(folder("2026-12-22"), folder("2026-12-23")); }, folder("2026-12-23"),
       folder("2026-12-23"), folder("2026-12-22")},
      {"a folder moved out", [&] { fs::create_directory(folder("2026-12-24")); },
       [&] { fs::rename(folder("2026-12-24"), outside_ / "2026-12-24"); }, outside_ / "2026-12-24",
       std::nullopt, folder("2026-12-24")},
      {"a hidden folder made", [] {}, [&] { fs::create_directory(folder(".hidden")); },
       folder(".hidden"), std::nullopt, folder(".hidden")},
      {"a link to a folder made", [] {},
       [&] { fs::create_directory_symlink(outside_, folder("link")); }, outside_, std::nullopt,
       folder("link")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.before();
    watch_.follow({}, {library_});
    row.act();
    changesUntil(library_);

    std::set<FileLocation> changed = changesOfWritingInto(row.writtenInto);
    ASSERT_THAT(changed, Contains(library_)) << "the file written after it is reported";
    if (row.reportedAs) {
      EXPECT_THAT(changed, Contains(*row.reportedAs));
    }
    if (row.notReportedAs) {
      EXPECT_THAT(changed, Not(Contains(*row.notReportedAs)));
    }
  }
}

TEST_F(LibraryWatchTest, AFolderArrivingIsReportedItselfAsFilesMayHaveComeBeforeItWasFollowed) {
  watch_.follow({}, {library_});
  fs::create_directory(outside_ / "2026-12-20");
  folders_.write("outside/2026-12-20/IMG_0001.JPG", "photo");
  fs::rename(outside_ / "2026-12-20", library_ / "2026-12-20");

  EXPECT_THAT(changesUntil(library_ / "2026-12-20"), Contains(library_ / "2026-12-20"));
}

TEST_F(LibraryWatchTest, ALibraryThatIsALinkIsFollowedWithItsDayFolders) {
  folders_.makeFolder("library/2026-12-17");
  FileLocation link = folders_ / "link to library";
  fs::create_directory_symlink(library_, link);
  watch_.follow({}, {link});

  folders_.write("library/2026-12-17/IMG_0001.JPG", "photo");
  EXPECT_THAT(changesUntil(link / "2026-12-17"), Contains(link / "2026-12-17"));
  fs::create_directory(library_ / "2026-12-18");
  EXPECT_THAT(changesUntil(link / "2026-12-18"), Contains(link / "2026-12-18"));
}

TEST_F(LibraryWatchTest, FilesFollowedAreReportedWhenWrittenAndFoldersWhenTheirEntriesChange) {
  FileLocation catalogue = folders_.write("library/.work/catalogue", "");
  FileLocation work = catalogue.parent_path();
  watch_.follow({work, catalogue}, {library_});

  folders_.write("library/.work/catalogue", "written");
  EXPECT_THAT(changesUntil(catalogue), Contains(catalogue));
  folders_.write("library/.work/catalogue-wal", "");
  EXPECT_THAT(changesUntil(work), Contains(work));

  // What is followed now replaces what was followed before: the catalogue alone.
  watch_.follow({catalogue}, {});
  folders_.write("library/IMG_0001.JPG", "photo");
  folders_.write("library/.work/catalogue", "written again");
  EXPECT_THAT(changesUntil(catalogue), Not(Contains(library_)));
}

}  // namespace
}  // namespace pairwell::photos
