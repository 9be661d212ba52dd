// The applications the desktop offers for a Live Photo's halves, from desktop entries and
// mimeapps.list made for the test (GIO reads the user's folders named by XDG_DATA_HOME and
// XDG_CONFIG_HOME, and its MIME database from the system's).
#include "platform/desktop/open_with.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/temporary_folder.h"

namespace pairwell::desktop {

// How failures show an application.
void PrintTo(const Application& application, std::ostream* out) {
  *out << application.id << " (" << application.name << ")";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const ThisProgram kThisProgram{"com.korvald.pairwell.desktop", "pairwell"};

class OpenWithTest : public ::testing::Test {
 protected:
  OpenWithTest() {
    // Before GIO first looks: it keeps what it found for the life of the process.
    ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    // The system's MIME database, without the system's applications.
    std::filesystem::create_directories(folder_ / "system");
    std::filesystem::create_directory_symlink("/usr/share/mime", folder_ / "system/mime");
    ::setenv("XDG_DATA_DIRS", (folder_ / "system").c_str(), 1);
    // GIO takes only entries whose program is there.
    std::filesystem::path record = script("bin/record");
    std::filesystem::path pairwell = script("bin/pairwell");
    entry("viewer-a.desktop", "Viewer A", "image/jpeg;", record.native() + " %F");
    entry("viewer-b.desktop", "Viewer B", "image/jpeg;image/png;", record.native() + " %F");
    entry("player.desktop", "Player", "video/quicktime;", record.native() + " %F");
    entry("hidden.desktop", "Hidden", "image/jpeg;", record.native() + " %F", "NoDisplay=true\n");
    // This program takes stills too, to import them; it never offers itself.
    entry("com.korvald.pairwell.desktop", "Pairwell", "image/jpeg;video/quicktime;",
          pairwell.native() + " %F");
    entry("older-pairwell.desktop", "Pairwell (old)", "image/jpeg;", pairwell.native() + " %F");
    // GIO takes the types each entry opens from the cache update-desktop-database writes, as
    // the system's package manager does after installing applications.
    folder_.write("data/applications/mimeinfo.cache",
                  "[MIME Cache]\n"
                  "image/jpeg=viewer-a.desktop;viewer-b.desktop;hidden.desktop;"
                  "com.korvald.pairwell.desktop;older-pairwell.desktop;\n"
                  "image/png=viewer-b.desktop;\n"
                  "video/quicktime=player.desktop;com.korvald.pairwell.desktop;\n");
    folder_.write("config/mimeapps.list", "[Default Applications]\nimage/jpeg=viewer-b.desktop\n");
    still_ = folder_.write("IMG_0001.JPG", std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF");
    movie_ = folder_.write("IMG_0001.MOV", std::string("\0\0\0\x14"
                                                       "ftypqt  ",
                                                       12));
  }

  // A program that writes the files it was given, one a line, to "<its path>.opened".
  std::filesystem::path script(const std::string& relative) {
    std::filesystem::path made = folder_.write(relative,
                                               "#!/bin/sh\n"
                                               "printf '%s\\n' \"$@\" > \"$0.opened.tmp\"\n"
                                               "mv \"$0.opened.tmp\" \"$0.opened\"\n");
    ::chmod(made.c_str(), 0755);
    return made;
  }

  void entry(const std::string& id, const std::string& name, const std::string& types,
             const std::string& exec, const std::string& more = {}) {
    folder_.write("data/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + name +
                                                 "\nMimeType=" + types + "\nExec=" + exec + "\n" +
                                                 more);
  }

  testing::TemporaryFolder folder_;
  std::filesystem::path still_;
  std::filesystem::path movie_;
};

TEST_F(OpenWithTest, OffersTheApplicationsForEachTypeTheDefaultFirstNeverThisProgram) {
  EXPECT_THAT(applicationsFor(still_, kThisProgram),
              ElementsAre(Application{"viewer-b.desktop", "Viewer B"},
                          Application{"viewer-a.desktop", "Viewer A"}));
  EXPECT_THAT(applicationsFor(movie_, kThisProgram),
              ElementsAre(Application{"player.desktop", "Player"}));
  EXPECT_THAT(applicationsFor(folder_.write("notes.txt", "plain words"), kThisProgram), IsEmpty())
      << "nothing takes it";
}

TEST_F(OpenWithTest, StartsTheChosenApplicationWithTheFiles) {
  std::filesystem::path other = folder_.write("IMG_0002.JPG", std::string("\xFF\xD8\xFF\xE0", 4));
  ASSERT_EQ(openWith("viewer-a.desktop", {still_, other}), Started::yes);
  std::filesystem::path opened = folder_ / "bin/record.opened";
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(testing::readFile(opened), still_.native() + "\n" + other.native() + "\n");

  EXPECT_EQ(openWith("player.desktop", {still_}), Started::no) << "not one for stills";
  EXPECT_EQ(openWith("com.korvald.pairwell.desktop", {}), Started::no);
}

}  // namespace
}  // namespace pairwell::desktop
