#pragma once

#include "scan/file_location.h"

namespace pairwell {

// The user's temporary folder: $TMPDIR when set and not empty, else /tmp.
FileLocation temporaryDirectory();

// Unpacks ZIP archives with an external archive tool, each into a fresh folder of its own below
// "<temporary folder>/korvald-pairwell".
class ZipExtractor {
 public:
  static constexpr const char* defaultTool = "/usr/bin/bsdtar";

  // The default tool and the user's temporary folder.
  ZipExtractor();
  // `tool`: the archive tool to run (called as `tool -x -f ARCHIVE -C DEST`).
  // `temporaryBase`: the folder that holds "korvald-pairwell".
  ZipExtractor(FileLocation tool, FileLocation temporaryBase);

  // Unpacks `zip` into a new folder and returns that folder. Throws ImporterError::unzipFailed when
  // `zip` is not a regular file, or the tool cannot be started or fails (the new folder is then
  // removed again), and a std::system_error when the folder cannot be made.
  FileLocation extract(const FileLocation& zip) const;

 private:
  FileLocation tool_;
  FileLocation temporaryBase_;
};

}  // namespace pairwell
