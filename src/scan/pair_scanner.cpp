#include "scan/pair_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/deep_path.h"
#include "base/file_removal.h"
#include "base/progress_throttle.h"
#include "scan/importer_error.h"
#include "scan/media_collection.h"
#include "scan/media_kind.h"
#include "scan/pair_matching.h"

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

// One input as classified, in input order.
struct Input {
  InputKind kind;
  const FileLocation* location;
  // Set for an archive: what its headers say.
  std::optional<ArchiveSurvey> archive;
};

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
    // Every input is classified and every archive's headers are read once, up to the first input
    // that fails (it is not supported, or its headers are bad). So the unpacking step knows its
    // whole size from the start, and errors still come in input order: the archives before the
    // failing input are unpacked first, and one of them may fail before it.
    std::vector<Input> inputs;
    std::exception_ptr failingInput;
    std::uint64_t unpackingTotal = 0;
    for (const FileLocation& url : urls) {
      throwIfRequested(cancellation);
      InputKind kind = inputKind(url);
      try {
        // A part of a split archive is read as one too, so that it is told what it is.
        if (kind == InputKind::file &&
            (isZipArchive(url) || isSplitZipPartName(lastPathComponent(url)))) {
          ArchiveSurvey archive = extractor_.survey(url);
          unpackingTotal += archive.declaredBytes;
          inputs.push_back({kind, &url, std::move(archive)});
          continue;
        }
        if (kind == InputKind::file && mediaKindOf(url) == MediaKind::none) {
          throw ImporterError::unsupportedInput(lastPathComponent(url));
        }
      } catch (const ImporterError&) {
        failingInput = std::current_exception();
        break;
      }
      inputs.push_back({kind, &url, std::nullopt});
    }

    std::uint64_t unpackedBefore = 0;
    for (const Input& input : inputs) {
      throwIfRequested(cancellation);
      switch (input.kind) {
        case InputKind::missing:
          break;
        case InputKind::folder:
          append(collected, mediaFiles(*input.location, cancellation));
          break;
        case InputKind::file:
          if (input.archive) {
            BytesWritten written;
            if (unpacking.active()) {
              written = [&](std::uint64_t bytes) {
                std::uint64_t done = unpackedBefore + bytes;
                unpacking.report({ProgressStep::unpacking, done, std::max(done, unpackingTotal)});
              };
            }
            UnpackedArchive unpacked = extractor_.extract(*input.archive, written, cancellation);
            folders.push_back(unpacked.folder->path());
            locks.push_back(unpacked.folder);
            unpackedBefore += unpacked.bytesWritten;
            known.merge(unpacked.identifiers);
            append(collected, mediaFiles(folders.back(), cancellation));
          } else {
            collected.push_back(input.location->native());
          }
          break;
      }
    }
    if (failingInput) {
      std::rethrow_exception(failingInput);
    }
    std::vector<LivePhotoPair> pairs =
        matchPairs(withoutDuplicates(std::move(collected), urls.size()),
                   {&known, progress, cancellation, &extractor_.workers()});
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
