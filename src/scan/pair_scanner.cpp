#include "scan/pair_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "scan/deep_path.h"
#include "scan/file_removal.h"
#include "scan/importer_error.h"
#include "scan/media_collection.h"
#include "scan/media_kind.h"
#include "scan/pair_matching.h"
#include "scan/progress_throttle.h"

namespace pairwell {
namespace {

enum class InputKind { missing, folder, file };

// Links are followed: a link to a folder is a folder. Works at any depth.
InputKind inputKind(const FileLocation& location) {
  UniqueFd found = openAtAnyDepth(location.native(), O_PATH | O_CLOEXEC);
  struct stat status {};
  if (!found.valid() || ::fstat(found.get(), &status) != 0) {
    return InputKind::missing;
  }
  return S_ISDIR(status.st_mode) ? InputKind::folder : InputKind::file;
}

void append(std::vector<std::string>& collected, std::vector<std::string> found) {
  if (collected.empty()) {
    collected = std::move(found);
    return;
  }
  collected.insert(collected.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
}

// Each distinct standardised path once, in the order first seen. Duplicates need two inputs: one
// input's walk never yields a path twice.
std::vector<std::string> withoutDuplicates(std::vector<std::string> collected,
                                           std::size_t inputCount) {
  if (inputCount <= 1) {
    for (std::string& path : collected) {
      path = standardizedPath(path);
    }
    return collected;
  }
  std::vector<std::string> unique;
  // Reserved up front, so the views into `unique` stay valid while it fills.
  unique.reserve(collected.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(collected.size());
  for (const std::string& path : collected) {
    std::string standard = standardizedPath(path);
    if (!seen.contains(standard)) {
      seen.insert(unique.emplace_back(std::move(standard)));
    }
  }
  return unique;
}

void removeAll(const std::vector<FileLocation>& folders) {
  for (const FileLocation& folder : folders) {
    removeItemIgnoringFailure(folder);
  }
}

// The sizes declared by every archive among `urls`, added up: the whole of the unpacking step.
std::uint64_t declaredUnpackingTotal(const std::vector<FileLocation>& urls,
                                     const ZipExtractor& extractor) {
  std::uint64_t total = 0;
  for (const FileLocation& url : urls) {
    if (isZipArchive(url) && inputKind(url) == InputKind::file) {
      total += extractor.declaredSize(url);
    }
  }
  return total;
}

}  // namespace

PreparedImport PairScanner::prepare(const std::vector<FileLocation>& urls,
                                    const ProgressHandler& progress,
                                    const Cancellation* cancellation) const {
  std::vector<std::string> collected;
  std::vector<FileLocation> folders;
  std::vector<std::shared_ptr<LockedFolder>> locks;
  KnownIdentifiers known;
  ProgressThrottle unpacking(progress);
  try {
    std::uint64_t unpackingTotal =
        unpacking.active() ? declaredUnpackingTotal(urls, extractor_) : 0;
    std::uint64_t unpackedBefore = 0;
    for (const FileLocation& url : urls) {
      throwIfRequested(cancellation);
      switch (inputKind(url)) {
        case InputKind::missing:
          break;
        case InputKind::folder:
          append(collected, mediaFiles(url, cancellation));
          break;
        case InputKind::file:
          if (isZipArchive(url)) {
            BytesWritten written;
            if (unpacking.active()) {
              written = [&](std::uint64_t bytes) {
                std::uint64_t done = unpackedBefore + bytes;
                unpacking.report({ProgressStep::unpacking, done, std::max(done, unpackingTotal)});
              };
            }
            UnpackedArchive unpacked = extractor_.extract(url, written, cancellation);
            folders.push_back(unpacked.folder->path());
            locks.push_back(unpacked.folder);
            unpackedBefore += unpacked.bytesWritten;
            known.merge(unpacked.identifiers);
            append(collected, mediaFiles(folders.back(), cancellation));
          } else if (mediaKindOf(url) != MediaKind::none) {
            collected.push_back(url.native());
          } else {
            throw ImporterError::unsupportedInput(lastPathComponent(url));
          }
          break;
      }
    }
    std::vector<LivePhotoPair> pairs = matchPairs(
        withoutDuplicates(std::move(collected), urls.size()), {&known, progress, cancellation});
    if (pairs.empty()) {
      throw ImporterError::noPairs();
    }
    return PreparedImport{std::move(pairs), std::move(folders), std::move(locks)};
  } catch (...) {
    // A failed or stopped scan leaves none of its extraction folders behind.
    removeAll(folders);
    throw;
  }
}

}  // namespace pairwell
