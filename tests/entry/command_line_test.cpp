/*
 * Tests parseCommandLine, which picks a mode from argv alone and keeps the arguments as views into
 * it. Scan, import, export, help, version and list are recognised only in their exact spellings. A
 * scan that has a path beats everything else, and the first of import or export takes the rest as
 * paths. Window mode splits the arguments at the first double dash into the qt list and the part
 * after it, and openFilesRequest turns both into the files to open. The usage and version texts
 * are checked for what they must name.
 */
#include "entry/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pairwell {
namespace {

using ::testing::ElementsAreArray;
using Mode = CommandLine::Mode;

// Points into each string's own buffer, so the arguments must outlive the list and must not be
// resized meanwhile. The tests copy each row first because a const string's data cannot give a
// char pointer.
std::vector<char*> pointers(std::vector<std::string>& arguments) {
  std::vector<char*> list;
  for (std::string& argument : arguments) {
    list.push_back(argument.data());
  }
  return list;
}

TEST(CommandLineTest, ChoosesTheModeFromTheArgumentsAlone) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    Mode mode;
    std::vector<std::string> paths;
  };
  // Rules traced by these rows: --scan needs a following argument and takes it as its path even if
  // it looks like an option, and it is recognised even in the program's place. --import takes
  // everything after it, options included. --help, -h, --version and --list act only as the sole
  // argument. --library leaves the mode at window.
  const Row rows[] = {
      {"no arguments", {"pairwell"}, Mode::window, {}},
      {"files", {"pairwell", "a.zip"}, Mode::window, {}},
      {"scan", {"pairwell", "--scan", "photos"}, Mode::scan, {"photos"}},
      {"the first scan with a path wins",
       {"pairwell", "x", "--scan", "a", "--scan", "b"},
       Mode::scan,
       {"a"}},
      {"scan as the path", {"pairwell", "--scan", "--scan"}, Mode::scan, {"--scan"}},
      {"scan in place of the program", {"--scan", "photos"}, Mode::scan, {"photos"}},
      {"scan last is the window", {"pairwell", "a", "--scan"}, Mode::window, {}},
      {"scan alone is the window", {"pairwell", "--scan"}, Mode::window, {}},
      {"the path may look like an option", {"pairwell", "-v", "--scan", "-x"}, Mode::scan, {"-x"}},
      {"scan is exact", {"pairwell", "--SCAN", "a", "--scan=b", "-scan", "c"}, Mode::window, {}},
      {"import", {"pairwell", "--import", "a.zip", "b"}, Mode::import, {"a.zip", "b"}},
      {"import with nothing after it", {"pairwell", "--import"}, Mode::import, {}},
      {"after import everything is a path",
       {"pairwell", "-x", "--import", "--import", "-v"},
       Mode::import,
       {"--import", "-v"}},
      {"scan with a path beats import",
       {"pairwell", "--import", "a", "--scan", "b"},
       Mode::scan,
       {"b"}},
      {"scan without a path does not",
       {"pairwell", "--import", "a", "--scan"},
       Mode::import,
       {"a", "--scan"}},
      {"import is exact", {"pairwell", "--IMPORT", "a", "--import=b"}, Mode::window, {}},
      {"help", {"pairwell", "--help"}, Mode::help, {}},
      {"short help", {"pairwell", "-h"}, Mode::help, {}},
      {"version", {"pairwell", "--version"}, Mode::version, {}},
      {"help only as the only argument", {"pairwell", "--help", "a.zip"}, Mode::window, {}},
      {"help after the files' double dash is a file",
       {"pairwell", "--", "--help"},
       Mode::window,
       {}},
      {"scan beats help", {"pairwell", "--scan", "--help"}, Mode::scan, {"--help"}},
      {"other options choose nothing", {"pairwell", "-v"}, Mode::window, {}},
      {"list", {"pairwell", "--list"}, Mode::list, {}},
      {"export", {"pairwell", "--export", "out", "a", "b"}, Mode::exporting, {"a", "b"}},
      {"export with nothing after it", {"pairwell", "--export"}, Mode::exporting, {}},
      {"the first of import and export wins",
       {"pairwell", "--import", "a", "--export", "b"},
       Mode::import,
       {"a", "--export", "b"}},
      {"export first",
       {"pairwell", "--export", "out", "--import", "a"},
       Mode::exporting,
       {"--import", "a"}},
      {"scan with a path beats export",
       {"pairwell", "--export", "out", "a", "--scan", "b"},
       Mode::scan,
       {"b"}},
      {"export is exact", {"pairwell", "--EXPORT", "a", "--export=b"}, Mode::window, {}},
      {"list only as the only argument", {"pairwell", "--list", "a"}, Mode::window, {}},
      {"the library is a window", {"pairwell", "--library"}, Mode::window, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    std::vector<char*> argv = pointers(arguments);
    CommandLine line = parseCommandLine(argv);
    EXPECT_EQ(line.mode, row.mode);
    // Paths are views into argv, copied into strings for the matcher while arguments is still
    // alive.
    std::vector<std::string> paths(line.paths.begin(), line.paths.end());
    EXPECT_THAT(paths, ElementsAreArray(row.paths));
  }
}

TEST(CommandLineTest, ExportTakesTheFolderThenTheWayThenPaths) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> folder;
    photos::ExportFormat format;
    std::vector<std::string> paths;
  };
  // Export reads the next argument as its folder whatever it looks like, then a format flag only
  // if it comes straight after, then paths. A missing folder leaves exportFolder empty and the
  // format at originals.
  const Row rows[] = {
      {"originals",
       {"pairwell", "--export", "out", "a"},
       "out",
       photos::ExportFormat::originals,
       {"a"}},
      {"Motion Photos",
       {"pairwell", "--export", "out", "--motion-photo", "a", "b"},
       "out",
       photos::ExportFormat::motionPhoto,
       {"a", "b"}},
      {"stills",
       {"pairwell", "--export", "out", "--still", "a"},
       "out",
       photos::ExportFormat::still,
       {"a"}},
      {"the way only right after the folder",
       {"pairwell", "--export", "out", "a", "--still"},
       "out",
       photos::ExportFormat::originals,
       {"a", "--still"}},
      {"the folder may look like an option",
       {"pairwell", "--export", "--still", "-x"},
       "--still",
       photos::ExportFormat::originals,
       {"-x"}},
      {"no folder", {"pairwell", "--export"}, std::nullopt, photos::ExportFormat::originals, {}},
      {"the way without paths",
       {"pairwell", "--export", "out", "--motion-photo"},
       "out",
       photos::ExportFormat::motionPhoto,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    std::vector<char*> argv = pointers(arguments);
    CommandLine line = parseCommandLine(argv);
    EXPECT_EQ(line.mode, Mode::exporting);
    // Converted to an owning optional so that a missing folder compares as nullopt against the
    // row.
    std::optional<std::string> folder;
    if (line.exportFolder) {
      folder = std::string(*line.exportFolder);
    }
    EXPECT_EQ(folder, row.folder);
    EXPECT_EQ(line.exportFormat, row.format);
    std::vector<std::string> paths(line.paths.begin(), line.paths.end());
    EXPECT_THAT(paths, ElementsAreArray(row.paths));
  }
}

TEST(CommandLineTest, LibraryBeforeTheDoubleDashAsksForTheLibraryWindow) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    bool showLibrary;
    std::vector<std::string> files;
  };
  // --library counts only before the first double dash and only when spelled exactly; it sets
  // showLibrary without dropping the files given with it.
  const Row rows[] = {
      {"alone", {"pairwell", "--library"}, true, {}},
      {"among files", {"pairwell", "a.zip", "--library"}, true, {"a.zip"}},
      {"after the double dash it is a file", {"pairwell", "--", "--library"}, false, {"--library"}},
      {"exact", {"pairwell", "--LIBRARY", "--library=x"}, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    std::vector<char*> argv = pointers(arguments);
    CommandLine line = parseCommandLine(argv);
    EXPECT_EQ(line.window.showLibrary, row.showLibrary);
    EXPECT_THAT(openFilesRequest(line.window.qt, line.window.afterOptions),
                ElementsAreArray(row.files));
  }
}

TEST(CommandLineTest, TheWindowSplitsAtTheFirstDoubleDashAndTakesFilesAsBytes) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> qt;
    std::vector<std::string> files;
  };
  // Bytes that are not valid UTF-8, showing that file names pass through without conversion.
  const std::string notUtf8 = "/photos/\xff\xfe.zip";
  // The qt list keeps everything before the first double dash, options included and that dash
  // excluded. The files are the non-option arguments there after the program name, plus everything
  // after the dash, later dashes included. Empty names are dropped, and a double dash in the
  // program's place is the program name, not a separator.
  const Row rows[] = {
      {"no arguments", {"pairwell"}, {"pairwell"}, {}},
      {"paths in order",
       {"pairwell", "/a/b.zip", "c.JPG"},
       {"pairwell", "/a/b.zip", "c.JPG"},
       {"/a/b.zip", "c.JPG"}},
      {"options are not files",
       {"pairwell", "-x", "/a", "--verbose"},
       {"pairwell", "-x", "/a", "--verbose"},
       {"/a"}},
      {"everything after a double dash is a file",
       {"pairwell", "a.zip", "--", "-style", "fusion", "--", "-odd.zip"},
       {"pairwell", "a.zip"},
       {"a.zip", "-style", "fusion", "--", "-odd.zip"}},
      {"names that are not UTF-8 keep their bytes",
       {"pairwell", notUtf8, "--", notUtf8},
       {"pairwell", notUtf8},
       {notUtf8, notUtf8}},
      {"empty names are nobody's files", {"pairwell", "", "--", ""}, {"pairwell", ""}, {}},
      {"a double dash in first place is the program", {"--"}, {"--"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    std::vector<char*> argv = pointers(arguments);
    CommandLine line = parseCommandLine(argv);
    ASSERT_EQ(line.mode, Mode::window);
    std::vector<std::string> qt(line.window.qt.begin(), line.window.qt.end());
    EXPECT_THAT(qt, ElementsAreArray(row.qt));
    EXPECT_THAT(openFilesRequest(line.window.qt, line.window.afterOptions),
                ElementsAreArray(row.files));
  }
}

TEST(CommandLineTest, TheUsageNamesEveryMode) {
  // The trailing space in "-- " checks that the usage explains the double dash itself, not just an
  // option starting with two dashes.
  for (const char* mode : {"--scan", "--import", "--export", "--motion-photo", "--still", "--help",
                           "--version", "-- "}) {
    EXPECT_NE(usageText().find(mode), std::string::npos) << mode;
  }
  // The version text is checked only for its leading product name and space.
  EXPECT_TRUE(versionText().starts_with("Pairwell "));
}

}  // namespace
}  // namespace pairwell
