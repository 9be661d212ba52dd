#pragma once

#include "base/file_location.h"

// The folders of the user running the program, as the freedesktop base directory rules place them.
namespace pairwell::photos {

// HOME, or the password database's home folder when HOME is empty; "/" when there is none.
FileLocation userHomeFolder();

// XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
FileLocation userDataFolder();

// XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
FileLocation userCacheFolder();

}  // namespace pairwell::photos
