#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/file_location.h"

// The freedesktop Trash: which Trash folder a file goes to and what its information file says.
namespace pairwell::photos {

// A Trash folder with its "files" and "info" folders.
struct TrashFolder {
  FileLocation folder;
  // What the information files' paths are relative to: empty in the home Trash, which records
  // absolute paths; the top folder of the mount for the Trash on another file system.
  FileLocation relativeTo;

  FileLocation files() const { return folder / "files"; }
  FileLocation info() const { return folder / "info"; }
};

// The user's home Trash: "Trash" in the data folder (XDG_DATA_HOME).
FileLocation homeTrashFolder();

// The Trash that `file` goes to: `homeTrash` when that is (or, made now, would be) on the file's
// file system; otherwise, on the file's mount, "$top/.Trash/$uid" when "$top/.Trash" is a folder
// with the sticky bit and no link, else "$top/.Trash-$uid". Makes what is missing of it, mode
// 0700; a folder that is a link or another user's is not used. Throws Error when no Trash can be
// had on the file's file system.
TrashFolder trashFolderFor(const FileLocation& file, const FileLocation& homeTrash);

// The text of the information file for `original` (absolute) moved to `trash` at `deletedAt`:
// "[Trash Info]", "Path=" with the path (relative to trash.relativeTo where that is set) escaped
// as a URI path, "DeletionDate=" in local time YYYY-MM-DDThh:mm:ss.
std::string trashInfoText(const TrashFolder& trash, const FileLocation& original,
                          std::time_t deletedAt);

}  // namespace pairwell::photos
