#pragma once

#include "base/file_location.h"

// Which folders the library may write into: one rule for everybody, the administrator included.
namespace pairwell::photos {

// Why `folder`, which isWritableFolder refuses, cannot be written into, as an errno value.
int refusalOf(const FileLocation& folder);

// Whether `folder` is a folder this process may add files to. A folder without any write
// permission bit, or on a read-only file system, counts as read-only even for a user whom the
// system would let write anyway (the administrator).
bool isWritableFolder(const FileLocation& folder);

// Whether `folder` is a folder this process may add files to (see isWritableFolder), making it
// (and missing parents) when it does not exist yet.
bool makeWritableFolder(const FileLocation& folder);

}  // namespace pairwell::photos
