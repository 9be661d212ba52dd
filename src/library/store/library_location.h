#pragma once

#include <string>
#include <string_view>

#include "base/file_location.h"

namespace pairwell::photos {

// The user's photo library folder: "Pairwell" in the Pictures folder.
FileLocation userLibraryFolder();

// The folder of this computer's own working files for the library in `library`: its catalogue,
// the locks and journals of its writers, and (when it lies on the library's file system) their
// staging folders. Never inside the library, which a sync engine may carry to other computers:
// in the user's state folder, "pairwell/libraries/KEY", KEY naming the library folder by its real
// path. A text file "library" in it says which library it serves.
FileLocation workFolderOf(const FileLocation& library);

// The folder inside the library `library` where this computer stages its change sets when its
// work folder lies on another file system (a rename must not cross one): hidden, and named after
// this computer and its user's work folder, so no other computer, nor another user of this one,
// takes it for its own.
std::string inLibraryStagingName(const FileLocation& library);

// Where earlier versions kept the catalogue and their staging folders: in the library itself.
inline constexpr std::string_view kEarlierWorkFolder = ".pairwell";

}  // namespace pairwell::photos
