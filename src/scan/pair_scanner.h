#pragma once

#include <vector>

#include "base/cancellation.h"
#include "base/file_location.h"
#include "base/progress.h"
#include "scan/prepared_import.h"
#include "scan/zip_extraction.h"

namespace pairwell {

// Turns what the user handed over (folders, ZIP archives, loose photos and movies) into Live Photo
// pairs. Holds nothing that changes, so one scanner serves any number of calls, from any thread.
class PairScanner {
 public:
  // Unpacks and reads on `workers`, which must outlive the scanner.
  explicit PairScanner(ThreadPool& workers) : extractor_(workers) {}
  explicit PairScanner(ZipExtractor extractor) : extractor_(std::move(extractor)) {}

  // Classifies `paths` in order, collects their media files, unpacks archives and matches photos
  // with movies. Throws ImporterError (unsupportedInput, unzipFailed, noPairs) or the platform
  // error of making an extraction folder; every folder made by a failed call is removed first.
  // `progress`, when set, hears how unpacking (bytes written of the archives' declared total) and
  // reading (files read of files to read) move on, from the threads doing the work, one report at
  // a time, at most every 10 ms.
  // Once `cancellation` is requested the call stops within a fraction of a second, even inside a
  // large file, removes its folders and throws Cancelled.
  PreparedImport prepare(const std::vector<FileLocation>& paths,
                         const ProgressHandler& progress = {},
                         const Cancellation* cancellation = nullptr) const;

 private:
  ZipExtractor extractor_;
};

}  // namespace pairwell
