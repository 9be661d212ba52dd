#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "scan/cancellation.h"
#include "scan/content_identifier.h"
#include "scan/file_location.h"
#include "scan/private_folder.h"

namespace pairwell {

// What unpacking one archive left behind.
struct UnpackedArchive {
  // The fresh folder holding the archive's entries, locked while this run lives.
  std::shared_ptr<LockedFolder> folder;
  // The content identifier of every photo and movie written, found while writing it, so the file
  // need not be read again.
  KnownIdentifiers identifiers;
  std::uint64_t bytesWritten = 0;
};

// Hears the number of bytes of entry data written so far by one `extract` call.
using BytesWritten = std::function<void(std::uint64_t)>;

// Unpacks ZIP archives in-process with libarchive (the library behind bsdtar), each into a fresh
// folder of its own below this user's extraction root in the temporary folder. Only the ZIP
// format is read. Of an entry only its name and data are used: owners, modes, flags, ACLs and
// extended attributes are never applied, links are not created and nothing lands outside the
// folder. Files come out readable and removable by the user, folders with mode 0700.
class ZipExtractor {
 public:
  // Below the user's temporary folder.
  ZipExtractor();
  // Below `temporaryBase`, which stands for the user's temporary folder.
  explicit ZipExtractor(FileLocation temporaryBase);

  // The sum of the sizes the entries of `zip` declare; 0 when it cannot be read as a ZIP archive.
  std::uint64_t declaredSize(const FileLocation& zip) const noexcept;

  // Unpacks `zip` into a new folder, first removing folders that dead runs left in the root.
  // Throws ImporterError::unzipFailed, with a reason of one line, when `zip` is not a readable
  // regular ZIP file, holds an encrypted entry, declares more than the free space of the temporary
  // folder, or any entry cannot be unpacked as declared; a FolderError when the folder cannot be
  // made; Cancelled once `cancellation` is requested. The new folder is removed on every failure.
  // `written`, when set, hears how many bytes have been written, after every piece.
  UnpackedArchive extract(const FileLocation& zip, const BytesWritten& written = {},
                          const Cancellation* cancellation = nullptr) const;

 private:
  FileLocation temporaryBase_;
};

}  // namespace pairwell
