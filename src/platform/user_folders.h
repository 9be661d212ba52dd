#pragma once

#include <string>

#include "base/file_location.h"

// The folders of the user running the program, as the freedesktop base directory rules place them.
namespace pairwell::photos {

// HOME, or the password database's home folder when HOME is empty; "/" when there is none.
FileLocation userHomeFolder();

// XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
FileLocation userDataFolder();

// XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
FileLocation userCacheFolder();

// XDG_STATE_HOME when it is an absolute path, else ~/.local/state: what a program keeps of its own
// between runs on this computer, which is not worth carrying to another.
FileLocation userStateFolder();

// This computer's identity as the system keeps it (/etc/machine-id, else D-Bus's copy of it), for
// names no other computer takes; the host name when neither is there.
std::string machineIdentifier();

}  // namespace pairwell::photos
