#pragma once

#include <string_view>

// The names sync engines give files in a folder they carry between computers. When two computers
// change one file before either hears of the other's change, the engine keeps both: one under the
// file's name, the other as a conflict copy beside it. While a file arrives, the engine writes it
// under a temporary name and renames it once whole.
namespace pairwell::photos {

// The stem a conflict copy was made from, for the stem of a file: "IMG_1" for
// "IMG_1.sync-conflict-20261217-101500-ABCDEF7" (Syncthing), "IMG_1 (conflicted copy 2026-12-17
// 101500)" (the Nextcloud and ownCloud clients), "IMG_1_conflict-20261217-101500" (earlier
// ownCloud clients), also when copies were made of copies; the stem itself when it is none.
std::string_view originalStem(std::string_view stem);

// Whether the file name is one a sync engine writes while a file is on its way, or a lock of
// another program: ".syncthing.NAME.tmp", "~syncthing~NAME.tmp", ".~lock.NAME#", "NAME.part".
bool isTransferName(std::string_view fileName);

}  // namespace pairwell::photos
