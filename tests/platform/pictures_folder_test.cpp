/*
 * Tests how the pictures folder is found. `picturesFolderSetting` parses user-dirs.dirs text
 * against a given home folder. `userPicturesFolder` reads that file under XDG_CONFIG_HOME or
 * HOME/.config and falls back to HOME/Pictures.
 */
#include "platform/pictures_folder.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "library/store/test_files.h"

namespace pairwell::photos {
namespace {

struct SettingCase {
  const char* name;
  const char* text;
  std::optional<std::string> expected;
};

TEST(PicturesFolderTest, ReadsThePicturesLineOfUserDirs) {
  // The rows pin these rules. The value must be double-quoted and start with $HOME or "/". A
  // backslash escapes a quote, leading blanks are allowed, and the last matching line wins.
  // Comments and other keys are skipped. For example, "$HOME/Bilder" with home "/home/u" gives
  // "/home/u/Bilder".
  const SettingCase cases[] = {
      {"homeRelative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/u/Bilder"},
      {"absolute", "XDG_PICTURES_DIR=\"/data/photos\"", "/data/photos"},
      {"homeItself", "XDG_PICTURES_DIR=\"$HOME\"", "/home/u"},
      {"escapedQuote", "XDG_PICTURES_DIR=\"$HOME/my \\\"pics\\\"\"", "/home/u/my \"pics\""},
      {"indentedLastWins", "XDG_PICTURES_DIR=\"$HOME/old\"\n  XDG_PICTURES_DIR=\"$HOME/new\"",
       "/home/u/new"},
      {"commentedOut", "# XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", std::nullopt},
      {"relativeIgnored", "XDG_PICTURES_DIR=\"Bilder\"", std::nullopt},
      {"unquotedIgnored", "XDG_PICTURES_DIR=$HOME/Bilder", std::nullopt},
      {"unterminatedIgnored", "XDG_PICTURES_DIR=\"$HOME/Bilder", std::nullopt},
      {"otherKeysOnly", "XDG_MUSIC_DIR=\"$HOME/Music\"", std::nullopt},
  };
  for (const SettingCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::optional<FileLocation> setting = picturesFolderSetting(row.text, "/home/u");
    // ASSERT stops the row before `*row.expected` could be read when it is empty.
    ASSERT_EQ(setting.has_value(), row.expected.has_value());
    if (setting) {
      EXPECT_EQ(setting->native(), *row.expected);
    }
  }
}

TEST(PicturesFolderTest, UsesTheUsersConfigFolderOrFallsBackToPictures) {
  testing::TemporaryFolder temporary;
  FileLocation home = temporary.path() / "home";
  FileLocation config = temporary.path() / "config";
  testing::ScopedEnvironment homeVariable("HOME", home.c_str());
  // Held in an optional so that emplace can destroy the current ScopedEnvironment before building
  // the replacement.
  std::optional<testing::ScopedEnvironment> configVariable;
  configVariable.emplace("XDG_CONFIG_HOME", config.c_str());

  // No user-dirs.dirs exists yet, so the fallback applies.
  EXPECT_EQ(userPicturesFolder(), home / "Pictures");

  testing::writeFile(config / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
  EXPECT_EQ(userPicturesFolder(), home / "Fotos");

  // With XDG_CONFIG_HOME given nullptr, the lookup moves to HOME/.config, and an absolute value
  // there is used as written.
  configVariable.emplace("XDG_CONFIG_HOME", nullptr);
  testing::writeFile(home / ".config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/pics\"\n");
  EXPECT_EQ(userPicturesFolder(), FileLocation("/srv/pics"));
}

}  // namespace
}  // namespace pairwell::photos
