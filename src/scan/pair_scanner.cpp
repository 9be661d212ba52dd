#include "scan/pair_scanner.h"

#include <sys/stat.h>

#include <string>
#include <unordered_set>

#include "scan/file_removal.h"
#include "scan/importer_error.h"
#include "scan/media_collection.h"
#include "scan/media_kind.h"
#include "scan/pair_matching.h"

namespace pairwell {
namespace {

enum class InputKind { missing, folder, file };

// Links are followed: a link to a folder is a folder.
InputKind inputKind(const FileLocation& location) {
  struct stat status {};
  if (::stat(location.c_str(), &status) != 0) {
    return InputKind::missing;
  }
  return S_ISDIR(status.st_mode) ? InputKind::folder : InputKind::file;
}

void append(std::vector<FileLocation>& collected, std::vector<FileLocation> found) {
  collected.insert(collected.end(), std::make_move_iterator(found.begin()),
                   std::make_move_iterator(found.end()));
}

// Each distinct standardised location once, in the order first seen.
std::vector<FileLocation> withoutDuplicates(const std::vector<FileLocation>& collected) {
  std::vector<FileLocation> unique;
  std::unordered_set<std::string> seen;
  unique.reserve(collected.size());
  seen.reserve(collected.size());
  for (const FileLocation& location : collected) {
    FileLocation standard = standardized(location);
    if (seen.insert(standard.native()).second) {
      unique.push_back(std::move(standard));
    }
  }
  return unique;
}

void removeAll(const std::vector<FileLocation>& folders) {
  for (const FileLocation& folder : folders) {
    removeItemIgnoringFailure(folder);
  }
}

}  // namespace

PreparedImport PairScanner::prepare(const std::vector<FileLocation>& urls) const {
  std::vector<FileLocation> collected;
  std::vector<FileLocation> folders;
  try {
    for (const FileLocation& url : urls) {
      switch (inputKind(url)) {
        case InputKind::missing:
          break;
        case InputKind::folder:
          append(collected, mediaFiles(url));
          break;
        case InputKind::file:
          if (isZipArchive(url)) {
            folders.push_back(extractor_.extract(url));
            append(collected, mediaFiles(folders.back()));
          } else if (mediaKindOf(url) != MediaKind::none) {
            collected.push_back(url);
          } else {
            throw ImporterError::unsupportedInput(lastPathComponent(url));
          }
          break;
      }
    }
    std::vector<LivePhotoPair> pairs = matchPairs(withoutDuplicates(collected));
    if (pairs.empty()) {
      throw ImporterError::noPairs();
    }
    return PreparedImport{std::move(pairs), std::move(folders)};
  } catch (...) {
    // A failed scan leaves none of its extraction folders behind.
    removeAll(folders);
    throw;
  }
}

}  // namespace pairwell
