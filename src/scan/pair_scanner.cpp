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

// The media files collected from the inputs, in order, each with where it was found: an index
// into `origins`.
struct Collected {
  std::vector<std::string> paths;
  std::vector<std::uint32_t> originOf;
  std::vector<FileOrigin> origins;

  // Adds the files `found` by one walk of `folder` (unpacked or not).
  void addWalk(std::vector<std::string> found, const FileLocation& folder, Unpacked unpacked) {
    addFrom(std::move(found),
            {std::make_shared<const FileLocation>(standardized(folder)), unpacked});
  }
  // Adds a file the user named itself.
  void addNamed(std::string path) { addFrom({std::move(path)}, {}); }

  // Each distinct standardised path once, in the order first seen, with the origin of its first
  // sighting. Duplicates need two inputs: one input's walk never yields a path twice.
  void removeDuplicates(std::size_t inputCount) {
    std::unordered_set<std::string> seen;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::string standard = standardizedPath(paths[i]);
      if (inputCount > 1 && !seen.insert(standard).second) {
        continue;
      }
      paths[kept] = std::move(standard);
      originOf[kept] = originOf[i];
      ++kept;
    }
    paths.resize(kept);
    originOf.resize(kept);
  }

  // Where the file `paths[index]` was found.
  FileOrigin originOfPath(std::size_t index) const { return origins[originOf[index]]; }

 private:
  void addFrom(std::vector<std::string> found, FileOrigin origin) {
    auto index = static_cast<std::uint32_t>(origins.size());
    origins.push_back(std::move(origin));
    originOf.insert(originOf.end(), found.size(), index);
    if (paths.empty()) {
      paths = std::move(found);
      return;
    }
    paths.insert(paths.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  }
};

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

PreparedImport PairScanner::prepare(const std::vector<FileLocation>& paths,
                                    const ProgressHandler& progress,
                                    const Cancellation* cancellation) const {
  Collected collected;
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
    for (const FileLocation& path : paths) {
      throwIfRequested(cancellation);
      InputKind kind = inputKind(path);
      try {
        // A part of a split archive is read as one too, so that it is told what it is.
        if (kind == InputKind::file &&
            (isZipArchive(path) || isSplitZipPartName(lastPathComponent(path)))) {
          ArchiveSurvey archive = extractor_.survey(path);
          unpackingTotal += archive.declaredBytes;
          inputs.push_back({kind, &path, std::move(archive)});
          continue;
        }
        if (kind == InputKind::file && mediaKindOf(path) == MediaKind::none) {
          throw ImporterError::unsupportedInput(lastPathComponent(path));
        }
      } catch (const ImporterError&) {
        failingInput = std::current_exception();
        break;
      }
      inputs.push_back({kind, &path, std::nullopt});
    }

    std::uint64_t unpackedBefore = 0;
    for (const Input& input : inputs) {
      throwIfRequested(cancellation);
      switch (input.kind) {
        case InputKind::missing:
          break;
        case InputKind::folder:
          collected.addWalk(mediaFiles(*input.location, cancellation), *input.location,
                            Unpacked::no);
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
            collected.addWalk(mediaFiles(folders.back(), cancellation), folders.back(),
                              Unpacked::yes);
          } else {
            collected.addNamed(input.location->native());
          }
          break;
      }
    }
    if (failingInput) {
      std::rethrow_exception(failingInput);
    }
    collected.removeDuplicates(paths.size());
    std::vector<LivePhotoPair> pairs =
        matchPairs(collected.paths, {&known, progress, cancellation, &extractor_.workers()},
                   [&collected](std::size_t index) { return collected.originOfPath(index); });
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
