#pragma once

#include "base/file_location.h"

namespace pairwell::photos {

// The user's photo library folder: "Pairwell" in the Pictures folder. Its catalogue and working
// files are where Catalogue::folderIn says.
FileLocation userLibraryFolder();

}  // namespace pairwell::photos
