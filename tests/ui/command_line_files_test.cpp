/*
 * Checks how the command line is split. Qt gets everything before the first "--", and the files to
 * open are the arguments that are not options before it plus every argument after it, with their
 * bytes kept and empty ones dropped.
 */
#include "ui/command_line_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pairwell {
namespace {

using ::testing::ElementsAreArray;

// The pointers point into `arguments`, which must outlive the list. The strings are non-const so
// that data() gives char*.
std::vector<char*> pointers(std::vector<std::string>& arguments) {
  std::vector<char*> list;
  for (std::string& argument : arguments) {
    list.push_back(argument.data());
  }
  return list;
}

TEST(CommandLineFilesTest, SplitsAtTheFirstDoubleDashAndTakesFilesAsBytes) {
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> qt;
    std::vector<std::string> files;
  };
  const std::string notUtf8 = "/photos/\xff\xfe.zip";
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
  // The arguments are copied so that the pointers refer to strings this loop owns.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    std::vector<char*> argv = pointers(arguments);
    WindowArguments split = splitWindowArguments(argv);
    std::vector<std::string> qt(split.qt.begin(), split.qt.end());
    EXPECT_THAT(qt, ElementsAreArray(row.qt));
    // The files come only from the Qt half and afterOptions. For example, "pairwell a.zip --
    // -style fusion" gives a.zip, -style and fusion.
    EXPECT_THAT(openFilesRequest(split.qt, split.afterOptions), ElementsAreArray(row.files));
  }
}

}  // namespace
}  // namespace pairwell
