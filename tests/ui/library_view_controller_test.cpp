// "照片"'s controller on a real library in a temporary folder, with a recording view and a main
// queue the test runs: what it lists and when, what it tells, and what the user's requests do.
#include "ui/library_view_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <tuple>

#include "library/store/catalogue.h"
#include "library/store/change_set_helpers.h"
#include "library/store/library_listing.h"
#include "support/held_workers.h"
#include "support/manual_queue.h"
#include "support/workers.h"
#include "ui/library_grid_layout.h"
#include "ui/recording_file_manager.h"
#include "ui/recording_library_view.h"

namespace pairwell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Uses a real library in a temporary folder, the shared workers, a main queue that the test runs
// by hand, and a recording view and file manager. Only start() makes the controller, so a test can
// prepare the library before the first listing.
class LibraryViewControllerTest : public ::testing::Test {
 protected:
  // Adds Live Photos "IMG_<n>" to the day folder `day`, as another writer would.
  void add(const std::string& day, const std::vector<int>& numbers) {
    // Stems are IMG_1000+n. Each half's content names its day and stem, so no two files have the
    // same content. applySet writes all of them as one change set into the day folder.
    std::vector<testing::SourcePair> pairs;
    for (int n : numbers) {
      std::string stem = "IMG_" + std::to_string(1000 + n);
      pairs.push_back(
          testing::writePair(sources_ / day, stem, "photo " + day + stem, "movie " + day + stem));
    }
    testing::applySet(library_, day, pairs);
  }

  // The trash location is folder_/Trash; the tests look for moved files under its "files" folder.
  // Construction alone lists nothing, as the last test shows; start() begins the work.
  void start() {
    controller_ = std::make_shared<LibraryViewController>(
        view_, LibraryViewServices{mainQueue_, testing::workers(), library_, folder_ / "Trash",
                                   fileManager_});
    controller_->start();
  }

  // Lets the workers and the main queue run until neither has anything left, without letting
  // time pass.
  void settle() {
    // Repeats because work from the main queue can hand more to the workers and the reverse; it
    // stops once drain has run nothing.
    do {
      testing::workers().waitUntilIdle();
    } while (mainQueue_.drain() > 0);
  }
  // Lets `time` pass, then settles; and so on while what ran holds tasks back in turn.
  void wait(std::chrono::milliseconds time) {
    // Each pass releases what is due by `time` and settles. Work that ran may hold new delayed
    // tasks, so the loop lets time pass again while any are held.
    do {
      mainQueue_.elapse(time);
      settle();
    } while (mainQueue_.heldCount() > 0);
  }

  // Hands the file events the controller follows to it as the window would, lets time pass and
  // the work settle, until `expected` holds or a generous deadline passes; whether it held.
  bool followUntil(const std::function<bool()>& expected) {
    // Real time, because file events come from the system and arrive on their own schedule.
    auto deadline = std::chrono::steady_clock::now() + seconds(60);
    while (!expected()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      // view_.readable is the recording view's descriptor for file events. A 50 ms poll stands in
      // for the window's event loop; each event calls filesChanged, and then 250 ms of queue time
      // pass.
      pollfd events{view_.readable, POLLIN, 0};
      if (::poll(&events, 1, 50) > 0) {
        controller_->filesChanged();
      }
      wait(milliseconds(250));
    }
    return true;
  }

  // Where each Live Photo shown is, with the day it was taken: (folder, photo name, day).
  std::set<std::tuple<std::string, std::string, CalendarDay>> placesShown() const {
    // A set ignores order and merges duplicates, so the row test checks the count on its own.
    std::set<std::tuple<std::string, std::string, CalendarDay>> places;
    for (const photos::LibraryItem& item : view_.shown) {
      places.emplace(item.folder, item.photoName, item.day);
    }
    return places;
  }

  // Declared first, so library_ and sources_ can be built from it.
  testing::TemporaryFolder folder_;
  FileLocation library_ = folder_ / "library";
  FileLocation sources_ = folder_ / "sources";
  ManualQueue mainQueue_;
  testing::RecordingLibraryView view_;
  testing::RecordingFileManager fileManager_;
  // Declared last, so it is destroyed before the view, queue and folder it was given.
  std::shared_ptr<LibraryViewController> controller_;
};

// Numbers are added out of order on the 17th. The listing shows the newest day first and sorts
// each day by name.
TEST_F(LibraryViewControllerTest, TheNewestDaysShowAtOnceBeforeTimeHasPassed) {
  add("2026-12-16", {1, 2});
  add("2026-12-17", {4, 3});

  start();
  // Settling alone, with no time passed, already shows the first listing.
  settle();
  EXPECT_THAT(view_.photoNames(),
              ElementsAre("IMG_1003.JPG", "IMG_1004.JPG", "IMG_1001.JPG", "IMG_1002.JPG"));
  EXPECT_EQ(view_.shown.front().day, (CalendarDay{2026, 12, 17}));
  wait(seconds(1));
  EXPECT_THAT(view_.photoNames(), SizeIs(4));
  EXPECT_THAT(view_.alerts, IsEmpty());
}

TEST_F(LibraryViewControllerTest, APreviousVersionsLibraryShowsAtOnceAndMovesToTheDaysTaken) {
  // The previous version filed both under the day of the import, the 17th.
  std::vector<testing::SourcePair> pairs = {
      testing::writePair(sources_, "IMG_1001", "photo 1", "movie 1"),
      testing::writePair(sources_, "IMG_1002", "photo 2", "movie 2")};
  // Gives the two pairs different days taken. fileInto puts both in the folder of the import day,
  // and the library is then marked as the previous version.
  testing::takeOn(pairs[0], {2021, 1, 1});
  testing::takeOn(pairs[1], {2020, 6, 1});
  testing::fileInto(library_, "2026-12-17", pairs);
  testing::makePreviousVersion(library_);

  start();
  settle();
  // Before any time has passed, as that version filed them: on the day of their folder.
  ASSERT_THAT(view_.shown, SizeIs(2));
  EXPECT_EQ(view_.shown[0].day, (CalendarDay{2026, 12, 17}));
  EXPECT_EQ(view_.shown[1].day, (CalendarDay{2026, 12, 17}));
  wait(seconds(1));

  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_1001.JPG", "IMG_1002.JPG"));
  EXPECT_EQ(view_.shown[0].day, (CalendarDay{2021, 1, 1}));
  EXPECT_EQ(view_.shown[1].day, (CalendarDay{2020, 6, 1}));
  EXPECT_EQ(view_.shown[0].folder, "2026-12-17") << "nothing moved";
  EXPECT_EQ(view_.status, "");
  EXPECT_THAT(view_.alerts, IsEmpty());
}

TEST_F(LibraryViewControllerTest, AMissingLibraryIsEmptyAndNotMade) {
  start();
  // One listing, nothing shown, no alert, and no library folder created.
  wait(seconds(1));
  EXPECT_EQ(view_.listings, 1u);
  EXPECT_THAT(view_.shown, IsEmpty());
  EXPECT_THAT(view_.alerts, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(library_));
}

TEST_F(LibraryViewControllerTest, ALibraryItCannotReadIsToldOnceWithTheWordsOfTheListing) {
  add("2026-12-17", {1});
  {
    // Sets a catalogue version above the supported one so the listing fails. The inner scope
    // closes the connection before the listing.
    photos::sqlite::Connection later(photos::Catalogue::fileIn(library_), {});
    later.execute("PRAGMA user_version = " + std::to_string(photos::kCatalogueVersion + 1));
  }
  std::string listing;
  // The listing's own error text, which the alert must repeat word for word.
  try {
    photos::listLibrary(library_, {});
  } catch (const Error& error) {
    listing = error.what();
  }
  ASSERT_FALSE(listing.empty());

  start();
  wait(seconds(1));
  // A second failing listing is not told again: one alert in all.
  controller_->catalogueChanged();
  wait(seconds(1));

  EXPECT_THAT(view_.alerts, ElementsAre(AlertContents{"无法读取照片库", listing, ""}));
  EXPECT_THAT(view_.shown, IsEmpty());
}

TEST_F(LibraryViewControllerTest, ChangesByOtherWritersShowOnceTheyHaveSettled) {
  add("2026-12-17", {1});
  start();
  wait(seconds(1));
  std::size_t listings = view_.listings;

  add("2026-12-17", {2});
  add("2026-12-18", {3});
  // A burst of changes is read once.
  controller_->catalogueChanged();
  controller_->catalogueChanged();
  settle();
  EXPECT_EQ(view_.listings, listings) << "not before the burst has settled";
  wait(seconds(1));
  EXPECT_EQ(view_.listings, listings + 1);
  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_1003.JPG", "IMG_1001.JPG", "IMG_1002.JPG"));

  // Nothing committed: nothing is read again.
  controller_->catalogueChanged();
  wait(seconds(1));
  EXPECT_EQ(view_.listings, listings + 1);
}

TEST_F(LibraryViewControllerTest, AHalfRemovedByAnotherProgramTakesItsLivePhotoAway) {
  add("2026-12-17", {1, 2});
  start();
  wait(seconds(1));
  // Removes one half on disk without the catalogue knowing; libraryChanged alone makes the pair
  // disappear.
  std::filesystem::remove(library_ / "2026-12-17" / "IMG_1001.MOV");

  controller_->libraryChanged();
  wait(seconds(1));

  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_1002.JPG"));
  EXPECT_TRUE(std::filesystem::exists(library_ / "2026-12-17" / "IMG_1001.JPG"))
      << "the remaining half is left alone";
}

// What other programs do to whole day folders and to Live Photos while the window is open, each
// followed from the file events alone: a file manager renaming or moving a folder, a copy, a
// restore from the Trash (which moves the files, or the folder, back where they were).
TEST_F(LibraryViewControllerTest, DayFoldersAndLivePhotosChangedByOtherProgramsShowFromFileEvents) {
  using Places = std::set<std::tuple<std::string, std::string, CalendarDay>>;
  // The trash's "files" folder, where a restore moves things back from.
  FileLocation trash = folder_ / "Trash" / "files";
  FileLocation other = folder_ / "other library";
  struct Row {
    const char* name;
    // Before the window opens.
    std::function<void()> before;
    // While it is open.
    std::function<void()> act;
    // (folder, photo name) of each Live Photo shown afterwards.
    std::set<std::pair<std::string, std::string>> shown;
  };
  // Makes the destination's parents, then renames; a rename keeps the files' identity.
  auto move = [](const FileLocation& from, const FileLocation& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::rename(from, to);
  };
  const std::vector<Row> rows{
      {"a day folder renamed",
       [] {},
       [&] { move(library_ / "2026-12-17", library_ / "2026-12-16"); },
       {{"2026-12-16", "IMG_1001.JPG"},
        {"2026-12-16", "IMG_1002.JPG"},
        {"2026-12-18", "IMG_1003.JPG"}}},
      {"a day folder moved out",
       [] {},
       [&] { move(library_ / "2026-12-17", folder_ / "elsewhere" / "2026-12-17"); },
       {{"2026-12-18", "IMG_1003.JPG"}}},
      {"a day folder copied in with cp -a",
       [&] {
         // Builds a second library with day 19, so the copy brings in real halves.
         testing::applySet(other, "2026-12-19",
                           {testing::writePair(sources_, "IMG_1004", "photo 4", "movie 4"),
                            testing::writePair(sources_, "IMG_1005", "photo 5", "movie 5")});
       },
       [&] {
         // Copies the folder into the library with its attributes kept; the shell must return 0.
         std::string copy =
             "cp -a '" + (other / "2026-12-19").native() + "' '" + library_.native() + "/'";
         ASSERT_EQ(std::system(copy.c_str()), 0);
       },
       {{"2026-12-17", "IMG_1001.JPG"},
        {"2026-12-17", "IMG_1002.JPG"},
        {"2026-12-18", "IMG_1003.JPG"},
        {"2026-12-19", "IMG_1004.JPG"},
        {"2026-12-19", "IMG_1005.JPG"}}},
      {"a Live Photo's halves moved back from the Trash",
       [&] {
         // Before the window opens, IMG_1002's halves go to the trash, so the first listing lacks
         // them; the act restores them.
         for (const char* half : {"IMG_1002.JPG", "IMG_1002.MOV"}) {
           move(library_ / "2026-12-17" / half, trash / half);
         }
       },
       [&] {
         for (const char* half : {"IMG_1002.JPG", "IMG_1002.MOV"}) {
           move(trash / half, library_ / "2026-12-17" / half);
         }
       },
       {{"2026-12-17", "IMG_1001.JPG"},
        {"2026-12-17", "IMG_1002.JPG"},
        {"2026-12-18", "IMG_1003.JPG"}}},
      {"a whole day folder moved back from the Trash",
       [&] { move(library_ / "2026-12-18", trash / "2026-12-18"); },
       [&] { move(trash / "2026-12-18", library_ / "2026-12-18"); },
       {{"2026-12-17", "IMG_1001.JPG"},
        {"2026-12-17", "IMG_1002.JPG"},
        {"2026-12-18", "IMG_1003.JPG"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from an empty folder and a fresh recording view.
    std::filesystem::remove_all(folder_.path());
    std::filesystem::create_directories(folder_.path());
    view_ = {};
    add("2026-12-17", {1, 2});
    add("2026-12-18", {3});
    // The days taken, straight from a listing before any change, to compare with what is shown
    // afterwards.
    Places before;
    for (const photos::LibraryItem& item : photos::listLibrary(library_, {})) {
      before.emplace(item.folder, item.photoName, item.day);
    }
    row.before();
    start();
    wait(seconds(1));
    auto shownNow = [&] {
      std::set<std::pair<std::string, std::string>> shown;
      for (const auto& [folder, photo, day] : placesShown()) {
        shown.emplace(folder, photo);
      }
      return shown;
    };
    // Without this, followUntil could pass at once and prove nothing.
    ASSERT_NE(shownNow(), row.shown) << "the change is yet to come";

    row.act();
    // Nothing but file events makes the controller notice the change.
    EXPECT_TRUE(followUntil([&] { return shownNow() == row.shown; }))
        << ::testing::PrintToString(view_.photoNames());
    EXPECT_EQ(view_.shown.size(), row.shown.size()) << "each Live Photo once";
    // Each keeps the day it was taken, wherever its files are now.
    for (const auto& [folder, photo, day] : placesShown()) {
      // Matched by photo name, because the folder may change; photos that are new, such as the
      // copied ones, have no earlier day to compare.
      auto same = std::find_if(before.begin(), before.end(),
                               [&](const auto& place) { return std::get<1>(place) == photo; });
      if (same != before.end()) {
        EXPECT_EQ(std::get<2>(*same), day) << photo;
      }
    }
    EXPECT_THAT(view_.alerts, IsEmpty());
    // Finishes pending work and drops the controller before the next row wipes the folder.
    settle();
    controller_.reset();
  }
}

// What a sync engine does to the library while the window is open: the halves of Live Photos of
// another computer arrive one by one, under temporary names first, and Live Photos removed there
// are removed here. Each change is told as the view hears of it.
TEST_F(LibraryViewControllerTest, LivePhotosAnotherComputerAddsOrRemovesShowAsTheirFilesChange) {
  add("2026-12-17", {1, 2});
  start();
  wait(seconds(1));
  FileLocation day = library_ / "2026-12-18";
  std::filesystem::create_directories(day);
  // Each pathChanged names the folder that changed, as the view would report it.
  controller_->pathChanged(library_);
  // A hidden temporary name is not taken as a photo. After the rename there is still only the
  // photo half, so nothing new is shown.
  testing::writeFile(day / ".syncthing.IMG_2001.JPG.tmp", "photo from afar");
  controller_->pathChanged(day);
  wait(seconds(1));
  std::filesystem::rename(day / ".syncthing.IMG_2001.JPG.tmp", day / "IMG_2001.JPG");
  controller_->pathChanged(day);
  wait(seconds(1));
  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_1001.JPG", "IMG_1002.JPG"))
      << "half a Live Photo is not shown";

  testing::writeFile(day / "IMG_2001.MOV", "movie from afar");
  controller_->pathChanged(day);
  // The new movie and a removal elsewhere are both told before a single wait, and both show
  // together.
  std::filesystem::remove(library_ / "2026-12-17" / "IMG_1001.JPG");
  std::filesystem::remove(library_ / "2026-12-17" / "IMG_1001.MOV");
  controller_->pathChanged(library_ / "2026-12-17");
  wait(seconds(1));

  // Day 18 is newer, so it comes first.
  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_2001.JPG", "IMG_1002.JPG"));
  EXPECT_THAT(view_.alerts, IsEmpty());
}

// A library folder copied whole onto this computer, with no catalogue here yet, shows once it
// arrives.
TEST_F(LibraryViewControllerTest, ALibraryArrivingWholeShowsOnceItIsThere) {
  start();
  wait(seconds(1));
  testing::TemporaryFolder elsewhere;
  FileLocation copied = elsewhere / "library";
  testing::applySet(copied, "2026-12-17",
                    {testing::writePair(sources_, "IMG_1001", "photo 1", "movie 1")});
  // Moves a whole library into place where none existed; only file events make it show.
  std::filesystem::rename(copied, library_);

  ASSERT_TRUE(followUntil([&] { return view_.photoNames().size() == 1; }));
  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_1001.JPG"));

  // Its catalogue is followed from then on: another writer's Live Photos show from its events.
  add("2026-12-18", {2});
  EXPECT_TRUE(followUntil([&] { return view_.photoNames().size() == 2; }));
}

TEST_F(LibraryViewControllerTest, TheLivePhotosAskedForAreSelectedOnceListedTheFirstCurrent) {
  add("2026-12-17", {1, 2, 3});
  start();
  wait(seconds(1));
  // Opens large first, to check that selectPhotos goes back to the grid at once.
  controller_->openLarge(0);

  add("2026-12-18", {4});
  // IMG_1004 is added just before and not listed yet; the selection waits for the listing.
  controller_->selectPhotos({(library_ / "2026-12-17" / "IMG_1003.JPG").native(),
                             (library_ / "2026-12-18" / "IMG_1004.JPG").native()});
  EXPECT_EQ(view_.largeRow, std::nullopt) << "back to the grid";
  wait(seconds(1));

  EXPECT_THAT(view_.photoNames(),
              ElementsAre("IMG_1004.JPG", "IMG_1001.JPG", "IMG_1002.JPG", "IMG_1003.JPG"));
  // Rows follow listing order, so IMG_1004 on the newer day is row 0. Current is the first
  // selected row in the grid, not the first path given, which is row 3.
  EXPECT_THAT(view_.selected, ElementsAre(0u, 3u));
  EXPECT_EQ(view_.currentRow, 0u);
}

TEST_F(LibraryViewControllerTest, LargeGoesToTheNeighboursAndStaysAtTheEnds) {
  add("2026-12-17", {1, 2, 3});
  start();
  wait(seconds(1));
  struct Step {
    const char* name;
    std::function<void()> act;
    std::optional<std::size_t> large;
  } steps[] = {
      {"open the second", [&] { controller_->openLarge(1); }, 1u},
      {"after", [&] { controller_->showNeighbour(1); }, 2u},
      {"after the last", [&] { controller_->showNeighbour(1); }, 2u},
      {"before, twice", [&] { controller_->showNeighbour(-1), controller_->showNeighbour(-1); },
       0u},
      {"before the first", [&] { controller_->showNeighbour(-1); }, 0u},
      {"back", [&] { controller_->backToGrid(); }, std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(view_.largeRow, step.large);
    // The controller's own answer must agree with what the view was told.
    EXPECT_EQ(controller_->largeRow(), step.large);
  }
}

TEST_F(LibraryViewControllerTest, LargeTellsWhenWhichAndWhereAmongTheOthers) {
  add("2026-12-17", {1, 2, 3});
  start();
  wait(seconds(1));
  controller_->openLarge(1);
  EXPECT_EQ(view_.largeCaption.name, "IMG_1002.JPG");
  // The position counts from 1, so row 1 of 3 is "2 / 3".
  EXPECT_EQ(view_.largeCaption.position, "2 / 3");
  EXPECT_EQ(view_.largeCaption.taken, takenText(view_.shown[1].takenClock));
  EXPECT_THAT(view_.selected, ElementsAre(1u)) << "the grid shows it current when back";
  EXPECT_EQ(view_.currentRow, 1u);

  // Another window adds one before it: its place is told again.
  add("2026-12-17", {0});
  controller_->catalogueChanged();
  wait(seconds(1));
  EXPECT_EQ(view_.largeRow, 2u);
  EXPECT_EQ(view_.largeCaption.name, "IMG_1002.JPG");
  EXPECT_EQ(view_.largeCaption.position, "3 / 4");
  EXPECT_THAT(view_.selected, ElementsAre(2u));
}

TEST_F(LibraryViewControllerTest, LargeDeleteMovesOnKeepingOneSelectedUntilTheLastGoes) {
  add("2026-12-17", {1, 2, 3});
  start();
  wait(seconds(1));
  controller_->openLarge(1);
  struct Step {
    const char* name;
    std::optional<std::string> shownAfter;
    std::string position;
  } steps[] = {
      {"the middle one: the next takes its place", "IMG_1003.JPG", "2 / 2"},
      {"the last: the one before", "IMG_1001.JPG", "1 / 1"},
      {"the only one: back to the empty grid", std::nullopt, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // An empty selection while large: the photo shown is what goes.
    controller_->askToTrash({});
    // Confirms the question; false would mean no question was waiting.
    ASSERT_TRUE(view_.answer(true));
    settle();
    if (step.shownAfter) {
      ASSERT_TRUE(view_.largeRow.has_value());
      EXPECT_EQ(controller_->largeRow(), view_.largeRow);
      EXPECT_EQ(view_.shown[*view_.largeRow].photoName, *step.shownAfter);
      EXPECT_EQ(view_.largeCaption.name, *step.shownAfter);
      EXPECT_EQ(view_.largeCaption.position, step.position);
      EXPECT_THAT(view_.selected, ElementsAre(*view_.largeRow));
      EXPECT_EQ(view_.currentRow, view_.largeRow);
    } else {
      EXPECT_EQ(view_.largeRow, std::nullopt);
      EXPECT_EQ(controller_->largeRow(), std::nullopt);
      EXPECT_THAT(view_.shown, IsEmpty());
    }
  }
  // All six halves end up in the trash, each under its own name.
  EXPECT_THAT(testing::treeOf(folder_ / "Trash" / "files"),
              ElementsAre("IMG_1001.JPG", "IMG_1001.MOV", "IMG_1002.JPG", "IMG_1002.MOV",
                          "IMG_1003.JPG", "IMG_1003.MOV"));
  EXPECT_THAT(view_.alerts, IsEmpty());
}

TEST_F(LibraryViewControllerTest, TheInformationPanelFollowsTheLivePhotoShownLarge) {
  add("2026-12-17", {1, 2});
  start();
  wait(seconds(1));
  controller_->toggleDetails();
  settle();
  // In the grid, toggling shows no panel.
  EXPECT_EQ(view_.details, std::nullopt) << "the grid has no panel";

  controller_->openLarge(0);
  controller_->toggleDetails();
  settle();
  ASSERT_TRUE(view_.details.has_value());
  std::int64_t stillBytes = static_cast<std::int64_t>(
      std::filesystem::file_size(library_ / "2026-12-17" / "IMG_1001.JPG"));
  std::int64_t movieBytes = static_cast<std::int64_t>(
      std::filesystem::file_size(library_ / "2026-12-17" / "IMG_1001.MOV"));
  EXPECT_THAT(*view_.details,
              Contains(DetailLine{"拍摄时间", takenText(view_.shown[0].takenClock)}));
  EXPECT_THAT(*view_.details,
              Contains(DetailLine{"文件大小", "照片 " + fileSizeText(stillBytes) + "，视频 " +
                                                  fileSizeText(movieBytes)}));

  // The next one's, once read.
  view_.details.reset();
  controller_->showNeighbour(1);
  settle();
  ASSERT_TRUE(view_.details.has_value());
  EXPECT_THAT(*view_.details,
              Contains(DetailLine{"拍摄时间", takenText(view_.shown[1].takenClock)}));

  controller_->toggleDetails();
  // Toggling off clears at once, and the panel stays off when moving to another photo.
  EXPECT_EQ(view_.details, std::nullopt);
  controller_->showNeighbour(-1);
  settle();
  EXPECT_EQ(view_.details, std::nullopt) << "away until asked for again";
}

TEST_F(LibraryViewControllerTest, ALivePhotoShownLargeThatAnotherProgramRemovesMakesWayForTheNext) {
  add("2026-12-17", {1, 2});
  start();
  wait(seconds(1));
  controller_->openLarge(0);
  // Removing one half of the photo shown large: row 0 stays large and now shows the next photo.
  std::filesystem::remove(library_ / "2026-12-17" / "IMG_1001.JPG");
  controller_->libraryChanged();
  wait(seconds(1));
  EXPECT_EQ(view_.largeRow, 0u);
  EXPECT_EQ(view_.largeCaption.name, "IMG_1002.JPG");
  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_1002.JPG"));
}

TEST_F(LibraryViewControllerTest, TheTrashIsAskedForFirstAndTakesBothHalves) {
  add("2026-12-17", {1, 2, 3});
  start();
  wait(seconds(1));

  controller_->askToTrash({1});
  // The question uses the one-item wording for a single photo.
  EXPECT_THAT(view_.questions, ElementsAre("将这张实况照片移到废纸篓？"));
  // Declining moves nothing.
  ASSERT_TRUE(view_.answer(false));
  settle();
  EXPECT_THAT(view_.photoNames(), SizeIs(3)) << "cancelled";

  controller_->askToTrash({0, 2});
  EXPECT_EQ(view_.questions.back(), "将这 2 张实况照片移到废纸篓？");
  ASSERT_TRUE(view_.answer(true));
  settle();
  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_1002.JPG"));
  EXPECT_THAT(testing::treeOf(folder_ / "Trash" / "files"),
              ElementsAre("IMG_1001.JPG", "IMG_1001.MOV", "IMG_1003.JPG", "IMG_1003.MOV"));

  // Large, the Live Photo shown goes, whatever else was selected.
  controller_->openLarge(0);
  controller_->askToTrash({});
  ASSERT_TRUE(view_.answer(true));
  settle();
  EXPECT_THAT(view_.shown, IsEmpty());
  EXPECT_EQ(view_.largeRow, std::nullopt);
  EXPECT_THAT(view_.alerts, IsEmpty());
}

TEST_F(LibraryViewControllerTest, AMoveToTheTrashThatFailsSaysWhy) {
  add("2026-12-17", {1});
  start();
  wait(seconds(1));
  // The home Trash cannot be made: a file is where its folder would be.
  testing::writeFile(folder_ / "Trash", "in the way");

  controller_->askToTrash({0});
  ASSERT_TRUE(view_.answer(true));
  settle();

  ASSERT_THAT(view_.alerts, SizeIs(1));
  EXPECT_EQ(view_.alerts[0].messageText, "无法移到废纸篓");
  EXPECT_THAT(view_.alerts[0].informativeText, ::testing::HasSubstr("废纸篓"));
  // The photo is still there after the failure.
  EXPECT_THAT(view_.photoNames(), ElementsAre("IMG_1001.JPG"));
}

TEST_F(LibraryViewControllerTest, ShowInFolderHandsOverBothHalvesAndNamesAFolderItCannotShow) {
  add("2026-12-17", {1, 2});
  start();
  wait(seconds(1));

  controller_->showInFolder({1});
  FileLocation day = library_ / "2026-12-17";
  // Both halves go in one request, photo first.
  ASSERT_THAT(fileManager_.requests,
              ElementsAre(ElementsAre(day / "IMG_1002.JPG", day / "IMG_1002.MOV")));
  // Answers the pending request; success tells nothing.
  fileManager_.answer(desktop::FilesShown::yes);
  EXPECT_THAT(view_.information, IsEmpty());

  controller_->showInFolder({0});
  // Failure tells the day folder that could not be shown.
  fileManager_.answer(desktop::FilesShown::no);
  EXPECT_THAT(view_.information, ElementsAre("无法打开文件夹“" + day.native() + "”。"));
}

TEST_F(LibraryViewControllerTest, ExportAsksForTheFolderThenTheWayThenWritesThemAndSaysSo) {
  add("2026-12-17", {1, 2, 3});
  start();
  wait(seconds(1));
  FileLocation out = folder_.makeFolder("out");

  controller_->exportLivePhotos({0, 2});
  // The folder is asked for first, then the way of export.
  EXPECT_THAT(view_.folderTitles, ElementsAre("选择导出到的文件夹"));
  EXPECT_THAT(view_.choiceQuestions, IsEmpty()) << "the folder first";
  ASSERT_TRUE(view_.answerFolder(out));
  ASSERT_THAT(
      view_.choiceQuestions,
      ElementsAre(ChoiceQuestion{"导出 2 张实况照片",
                                 {"原始文件（照片＋视频）", "动态照片（安卓）", "仅照片（JPEG）"},
                                 "导出"}));
  // Choice 0 copies both halves unchanged.
  ASSERT_TRUE(view_.answerChoice(0));
  ASSERT_TRUE(view_.exportShown.has_value()) << "under way at once";
  // Progress shows at once with 0 done, before any worker runs.
  EXPECT_EQ(view_.exportShown->text, "正在导出：0/2");
  settle();

  EXPECT_THAT(testing::treeOf(out),
              ElementsAre("IMG_1001.JPG", "IMG_1001.MOV", "IMG_1003.JPG", "IMG_1003.MOV"));
  // The last progress text shows all done, then the progress goes and the status names the count
  // and folder.
  EXPECT_EQ(view_.exportTexts.back(), "正在导出：2/2");
  EXPECT_EQ(view_.exportShown, std::nullopt);
  EXPECT_EQ(view_.status, "已导出 2 张实况照片到“" + out.native() + "”。");
  EXPECT_THAT(view_.alerts, IsEmpty());
}

TEST_F(LibraryViewControllerTest, LargeTheLivePhotoShownIsExported) {
  add("2026-12-17", {1, 2, 3});
  start();
  wait(seconds(1));
  FileLocation out = folder_.makeFolder("out");

  controller_->openLarge(1);
  // Large, only the photo shown is exported, whatever rows were passed, and the view stays large.
  controller_->exportLivePhotos({0, 2});
  ASSERT_TRUE(view_.answerFolder(out));
  EXPECT_EQ(view_.choiceQuestions.back().title, "导出 1 张实况照片");
  ASSERT_TRUE(view_.answerChoice(0));
  settle();

  EXPECT_THAT(testing::treeOf(out), ElementsAre("IMG_1002.JPG", "IMG_1002.MOV"));
  EXPECT_EQ(view_.largeRow, 1u) << "still large";
}

TEST_F(LibraryViewControllerTest, AQuestionCancelledExportsNothing) {
  add("2026-12-17", {1});
  start();
  wait(seconds(1));
  FileLocation out = folder_.makeFolder("out");
  struct Row {
    const char* name;
    std::function<void()> answer;
  } rows[] = {
      {"the folder", [&] { ASSERT_TRUE(view_.answerFolder(std::nullopt)); }},
      {"the way",
       [&] {
         ASSERT_TRUE(view_.answerFolder(out));
         ASSERT_TRUE(view_.answerChoice(std::nullopt));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::size_t asked = view_.folderTitles.size();
    controller_->exportLivePhotos({0});
    // A cancel at either question leaves nothing behind, and the next export asks again.
    ASSERT_EQ(view_.folderTitles.size(), asked + 1) << "asked again after a cancel";
    row.answer();
    settle();
    EXPECT_THAT(testing::treeOf(out), IsEmpty());
    EXPECT_EQ(view_.exportShown, std::nullopt);
    EXPECT_EQ(view_.status, "");
  }
  // An empty selection asks nothing: still only the two folder questions from the rows.
  controller_->exportLivePhotos({});
  EXPECT_EQ(view_.folderTitles.size(), 2u) << "nothing selected, nothing asked";
}

TEST_F(LibraryViewControllerTest, CancelStopsTheExportAndNothingOfItStays) {
  add("2026-12-17", {1, 2});
  start();
  wait(seconds(1));
  FileLocation out = folder_.makeFolder("out");
  testing::writeFile(out / "notes.txt", "there before");
  {
    // The export waits for a worker; meanwhile another is asked for, and the first is cancelled.
    testing::HeldWorkers held;
    controller_->exportLivePhotos({0, 1});
    ASSERT_TRUE(view_.answerFolder(out));
    ASSERT_TRUE(view_.answerChoice(0));
    controller_->exportLivePhotos({0});
    // While an export is under way, a new one asks nothing.
    EXPECT_THAT(view_.folderTitles, SizeIs(1)) << "one export at a time";
    controller_->cancelExport();
  }
  settle();

  // The file that was there before stays; nothing of the export does.
  EXPECT_THAT(testing::treeOf(out), ElementsAre("notes.txt"));
  EXPECT_EQ(view_.exportShown, std::nullopt);
  EXPECT_EQ(view_.status, "已取消导出，没有留下任何文件。");
  EXPECT_THAT(view_.alerts, IsEmpty());
}

TEST_F(LibraryViewControllerTest, AnExportThatFailsSaysWhyInAnAlert) {
  add("2026-12-17", {1});
  start();
  wait(seconds(1));
  FileLocation gone = folder_ / "gone";

  controller_->exportLivePhotos({0});
  ASSERT_TRUE(view_.answerFolder(gone));
  // Choice 2, photo only, into a folder that does not exist: the alert names the folder and the
  // reason, and no progress or status is left.
  ASSERT_TRUE(view_.answerChoice(2));
  settle();

  EXPECT_THAT(view_.alerts, ElementsAre(AlertContents{
                                "无法导出实况照片",
                                "无法写入文件夹“" + gone.native() + "”：文件或文件夹不存在", ""}));
  EXPECT_EQ(view_.exportShown, std::nullopt);
  EXPECT_EQ(view_.status, "");
}

TEST_F(LibraryViewControllerTest, TheFilesHandedToOtherProgramsAreBothHalvesOfEach) {
  add("2026-12-17", {1, 2, 3});
  start();
  wait(seconds(1));
  FileLocation day = library_ / "2026-12-17";

  // Both halves of each row, in row order.
  EXPECT_THAT(controller_->filesOf({0, 2}),
              ElementsAre(day / "IMG_1001.JPG", day / "IMG_1001.MOV", day / "IMG_1003.JPG",
                          day / "IMG_1003.MOV"));
  controller_->openLarge(1);
  // Large, the rows passed are ignored in favour of the photo shown; back in the grid, an empty
  // list gives no files.
  EXPECT_THAT(controller_->filesOf({0}), ElementsAre(day / "IMG_1002.JPG", day / "IMG_1002.MOV"))
      << "large, the one shown";
  controller_->backToGrid();
  EXPECT_THAT(controller_->filesOf({}), IsEmpty());
}

TEST_F(LibraryViewControllerTest, AMovieThatCannotPlaySaysSoUntilTheNextPlays) {
  // Built without start(), which is enough for movie messages: a failure sets the status, and the
  // next playback clears it.
  controller_ = std::make_shared<LibraryViewController>(
      view_, LibraryViewServices{mainQueue_, testing::workers(), library_, folder_ / "Trash",
                                 fileManager_});
  controller_->movieFailed();
  EXPECT_EQ(view_.status, "无法播放这张实况照片的视频。");
  controller_->moviePlaying();
  EXPECT_EQ(view_.status, "");
}

}  // namespace
}  // namespace pairwell
