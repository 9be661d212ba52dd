#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/private_folder.h"
#include "base/thread_pool.h"
#include "scan/archive_names.h"
#include "scan/content_identifier.h"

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

// What the headers of one archive say, read and checked before anything is written.
struct ArchiveSurvey {
  FileLocation zip;
  // The sizes its files declare, added up.
  std::uint64_t declaredBytes = 0;
  std::size_t entries = 0;
  // The paths, in NFC, of the files whose own path an earlier file of the archive took, by their
  // place in the archive. Both are kept: the later is numbered as the library numbers stems
  // ("IMG_0200 (2).HEIC"), with a number no other entry's name has. Names count as the same when
  // they are equal in NFC, as this file system compares them, not when they differ in case alone.
  std::unordered_map<std::size_t, std::string> renamed;
  // How the names without a mark of UTF-8 are read, chosen from all of them.
  NameEncoding names = NameEncoding::utf8;
  // Which entries, by their place in the archive, are marked as UTF-8 (by the flag or a Unicode
  // path field); only filled when `names` is not UTF-8 and some names are, empty otherwise.
  std::vector<bool> markedUtf8;
  // Which file was read.
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
};

// Hears the number of bytes of entry data written so far by one `extract` call.
using BytesWritten = std::function<void(std::uint64_t)>;

// Unpacks ZIP archives in-process with libarchive (the library behind bsdtar), each into a fresh
// folder of its own below this user's extraction root in the temporary folder. Only the ZIP
// format is read. Of an entry only its name, data and modification time are used: owners, modes,
// flags, ACLs and extended attributes are never applied, links are not created and nothing lands
// outside the folder. Files come out readable and removable by the user with the entry's
// modification time, folders with mode 0700. Names marked as UTF-8 are UTF-8; the others are read
// in the encoding NameEncodingChoice picks for the archive; all are written in NFC. A file whose
// name an earlier file took is written under a numbered name, so no entry overwrites another.
class ZipExtractor {
 public:
  // Below `temporaryBase`, which stands for the user's temporary folder; large archives are
  // unpacked on two of `workers` at once. `workers` must outlive the extractor.
  explicit ZipExtractor(ThreadPool& workers, FileLocation temporaryBase = temporaryDirectory());

  // Reads and checks every entry header of `zip` without writing anything, and chooses how its
  // names are read. Throws ImporterError::unzipFailed, with a reason of one line, when `zip` is not
  // a readable regular ZIP file (saying so when it is one part of a split archive, or damaged), or
  // holds an encrypted entry, an entry without a declared size or a name leading outside.
  ArchiveSurvey survey(const FileLocation& zip) const;

  // Unpacks `zip` into a new folder, first removing folders that dead runs left in the root.
  // Throws ImporterError::unzipFailed, with a reason of one line, when `zip` is not a readable
  // regular ZIP file, holds an encrypted entry, declares more than the free space of the temporary
  // folder, or any entry cannot be unpacked as declared (damaged, or compressed by a method that
  // cannot be unpacked here, which it names); an Error when the folder cannot be made; Cancelled
  // once `cancellation` is requested. The new folder is removed on every failure.
  // `written`, when set, hears how many bytes have been written, after every piece.
  UnpackedArchive extract(const FileLocation& zip, const BytesWritten& written = {},
                          const Cancellation* cancellation = nullptr) const;
  // The same for an archive surveyed before, whose headers are not read again unless the file has
  // changed since.
  UnpackedArchive extract(const ArchiveSurvey& survey, const BytesWritten& written = {},
                          const Cancellation* cancellation = nullptr) const;

  ThreadPool& workers() const { return workers_; }

 private:
  ThreadPool& workers_;
  FileLocation temporaryBase_;
};

}  // namespace pairwell
