/*
 * Finds the user's Pictures folder from the XDG_PICTURES_DIR line of "user-dirs.dirs".
 * userPicturesFolder picks the home and config folders, and picturesFolder reads the whole file
 * and hands its text to picturesFolderSetting. That function splits the text into lines and gives
 * each to settingFromLine, which checks the key, unquotes the value with quotedText and resolves
 * "$HOME" or an absolute path. When the file is missing or no line is usable, the result is
 * homeFolder/Pictures.
 */
#include "platform/pictures_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/user_folders.h"

namespace pairwell::photos {
namespace {

// The '=' is part of the key, so a line such as "XDG_PICTURES_DIR = ..." with spaces around it
// does not match.
constexpr std::string_view kKey = "XDG_PICTURES_DIR=";

// The text between the double quotes at the start of `value`, with backslash escapes undone.
std::optional<std::string> quotedText(std::string_view value) {
  if (value.empty() || value.front() != '"') {
    return std::nullopt;
  }
  std::string text;
  for (std::size_t i = 1; i < value.size(); ++i) {
    char c = value[i];
    // A backslash keeps the next character literally, so "a\"b" yields a"b. A backslash at the
    // very end is kept as it is.
    if (c == '\\' && i + 1 < value.size()) {
      text.push_back(value[++i]);
    } else if (c == '"') {
      return text;
    } else {
      text.push_back(c);
    }
  }
  // Without a closing quote the value is incomplete, and the line is ignored.
  return std::nullopt;
}

std::optional<FileLocation> settingFromLine(std::string_view line, const FileLocation& homeFolder) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  if (!line.starts_with(kKey)) {
    return std::nullopt;
  }
  std::optional<std::string> text = quotedText(line.substr(kKey.size()));
  if (!text) {
    return std::nullopt;
  }
  std::string_view path = *text;
  if (path == "$HOME") {
    return homeFolder;
  }
  if (path.starts_with("$HOME/")) {
    // The 6 skips "$HOME/", so "$HOME/Bilder" becomes homeFolder/"Bilder".
    return homeFolder / FileLocation(path.substr(6));
  }
  if (path.starts_with("/")) {
    return FileLocation(path);
  }
  // Relative paths and other variables are not resolved; the line counts as unusable.
  return std::nullopt;
}

}  // namespace

std::optional<FileLocation> picturesFolderSetting(std::string_view userDirsText,
                                                  const FileLocation& homeFolder) {
  std::optional<FileLocation> setting;
  while (!userDirsText.empty()) {
    std::size_t end = userDirsText.find('\n');
    std::string_view line = userDirsText.substr(0, end);
    // The last line that sets the key wins, as it does when the file is sourced by a shell.
    if (auto value = settingFromLine(line, homeFolder)) {
      setting = std::move(value);
    }
    // A last line without a newline consumes the rest of the text, which ends the loop.
    userDirsText.remove_prefix(end == std::string_view::npos ? userDirsText.size() : end + 1);
  }
  return setting;
}

FileLocation picturesFolder(const FileLocation& homeFolder, const FileLocation& configFolder) {
  std::ifstream file(configFolder / "user-dirs.dirs", std::ios::binary);
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    if (auto setting = picturesFolderSetting(text.str(), homeFolder)) {
      return *setting;
    }
  }
  // Reached when the file cannot be opened or sets no usable value.
  return homeFolder / "Pictures";
}

FileLocation userPicturesFolder() {
  FileLocation home = userHomeFolder();
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // Relative values are not valid for XDG_CONFIG_HOME and are ignored.
  FileLocation configFolder =
      configHome != nullptr && configHome[0] == '/' ? FileLocation(configHome) : home / ".config";
  return picturesFolder(home, configFolder);
}

}  // namespace pairwell::photos
