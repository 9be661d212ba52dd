#pragma once

#include <optional>

#include "base/file_location.h"

namespace pairwell::photos {

// The user's Pictures folder: XDG_PICTURES_DIR from "user-dirs.dirs" in `configFolder` when that
// file sets it, else `homeFolder`/Pictures. The file's values are either "$HOME/..." or an
// absolute path in double quotes; lines in any other form are ignored.
FileLocation picturesFolder(const FileLocation& homeFolder, const FileLocation& configFolder);

// The Pictures folder of the user running the program, from HOME (or the password database when
// HOME is empty) and XDG_CONFIG_HOME (default ~/.config).
FileLocation userPicturesFolder();

// The value of the XDG_PICTURES_DIR line in the text of a "user-dirs.dirs" file, with "$HOME"
// replaced by `homeFolder`; absent when no usable line sets it.
std::optional<FileLocation> picturesFolderSetting(std::string_view userDirsText,
                                                  const FileLocation& homeFolder);

}  // namespace pairwell::photos
