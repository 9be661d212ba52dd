#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/file_location.h"
#include "base/stop_check.h"
#include "base/thread_pool.h"
#include "library/library_order.h"
#include "library/store/pending_file.h"

// Live Photos of the library written into a folder outside it, for other programs and devices.
namespace pairwell::photos {

// The ways a Live Photo is exported.
enum class ExportFormat {
  // Both halves byte for byte as the library holds them, under their names in the library
  // ("IMG_0001.HEIC" and "IMG_0001.MOV"), with their modification times: scanned or imported
  // again they are the same Live Photo.
  originals,
  // One Motion Photo (see exporting::motionPhoto) "STEM.MP.jpg", which Android galleries play.
  motionPhoto,
  // The still alone as an upright JPEG (see exporting::stillAsJpeg): a JPEG keeps its name and
  // extension, a HEIC becomes "STEM.JPG".
  still,
};

// What an export is asked to do.
struct ExportRequest {
  // The photo library the Live Photos belong to.
  FileLocation library;
  // The Live Photos, as the library lists them; each is exported once, in this order.
  std::vector<LibraryItem> livePhotos;
  // The folder they go into, which must exist and lie outside the library.
  FileLocation destination;
  ExportFormat format = ExportFormat::originals;
  // How the files are held until they are whole (the tests ask for hidden names).
  TemporaryName temporary = TemporaryName::whereNeeded;
};

// How far an export has come: Live Photos written of all, and bytes of their halves read.
struct ExportProgress {
  std::size_t livePhotosDone = 0;
  std::size_t livePhotosTotal = 0;
  std::uint64_t bytesDone = 0;
  std::uint64_t bytesTotal = 0;

  bool operator==(const ExportProgress&) const = default;
};

// Called from the working threads, one call at a time, when the export has moved on noticeably
// (at most a few dozen times a second, and once for every Live Photo written). It must return
// quickly.
using ExportProgressHandler = std::function<void(const ExportProgress&)>;

// The files one Live Photo became, in order: the photo before the movie.
struct ExportedLivePhoto {
  std::vector<FileLocation> files;

  bool operator==(const ExportedLivePhoto&) const = default;
};

// Exports `request.livePhotos` into `request.destination` as `request.format` says, several side
// by side on `workers` (when given), and returns what each became, in their order.
//
// Each half is opened once in the library, following no link below the library folder. Every
// file is written without a name beside the others (see PendingFile), made durable, and only
// then named, without replacing anything; the folder is made durable at the end. They go in
// batches of a few dozen Live Photos: a batch is flushed while the next is written, so the disk
// commits many files at once. The names are those of the library, numbered as the library numbers
// stems where the folder has them already, in any letter case: "IMG_0001 (2).HEIC" with
// "IMG_0001 (2).MOV", "IMG_0001 (2).MP.jpg"; several Live Photos of one name are numbered in their
// order.
//
// An export is whole or nothing: when it fails or is stopped, the files it named are removed
// again, and nothing it wrote stays. Throws Error naming the file that failed and why ("无法写入
// “…/IMG_0001.MOV”：磁盘空间不足"), a destination that is missing, not writable or inside the
// library, or Cancelled once `stop` says to stop (asked between files and between pieces of 1 MiB
// of the originals).
std::vector<ExportedLivePhoto> exportLivePhotos(const ExportRequest& request, ThreadPool* workers,
                                                const ExportProgressHandler& progress,
                                                const StopCheck& stop);

// The Live Photos of the library in `library` that `paths` name, each by its photo or its movie
// (absolute paths as listLibrary's items give them, or any path to the same file), in the order of
// `paths`, each once. The library is read as listLibrary reads it (mended first). Throws Error
// naming the first path that is no Live Photo of the library, or as listLibrary does.
std::vector<LibraryItem> livePhotosNamed(const FileLocation& library,
                                         const std::vector<FileLocation>& paths,
                                         const StopCheck& stop, ThreadPool* workers = nullptr);

}  // namespace pairwell::photos
