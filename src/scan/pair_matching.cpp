#include "scan/pair_matching.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/unicode_text.h"
#include "scan/content_identifier.h"
#include "scan/media_kind.h"

namespace pairwell {
namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Videos filed under one key, chained in input order through `VideoIndex::next`. `first` only
// moves forward over used videos, since a used video never becomes free again; so all look-ups
// together stay linear in the number of videos.
struct Chain {
  std::size_t first = none;
  std::size_t last = none;
};

class VideoIndex {
 public:
  explicit VideoIndex(std::size_t videoCount) : next_(videoCount, none) {
    chains_.reserve(videoCount);
  }

  void file(std::string key, std::size_t video) {
    Chain& chain = chains_[std::move(key)];
    (chain.last == none ? chain.first : next_[chain.last]) = video;
    chain.last = video;
  }

  // The first video under `key` that is not used yet.
  std::optional<std::size_t> firstFree(const std::string& key, const std::vector<bool>& used) {
    auto entry = chains_.find(key);
    if (entry == chains_.end()) {
      return std::nullopt;
    }
    std::size_t& first = entry->second.first;
    while (first != none && used[first]) {
      first = next_[first];
    }
    return first == none ? std::nullopt : std::optional(first);
  }

 private:
  std::unordered_map<std::string, Chain> chains_;
  std::vector<std::size_t> next_;
};

std::string lowercasedBaseName(std::string_view path) {
  return caseFoldedKey(baseNameOf(path));
}

// The folder a file lies in: its path up to the last "/".
std::string_view folderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A key made of several parts, none of which holds a NUL byte.
template <typename... Parts>
std::string keyOf(const Parts&... parts) {
  std::string key;
  ((key.append(parts), key += '\0'), ...);
  return key;
}

struct Photo {
  const std::string* path;
  std::optional<ContentIdentifier> identifier;
  // The NFC form of the path when it differs from the path itself.
  std::string normalizedPath;

  const std::string& sortKey() const { return normalizedPath.empty() ? *path : normalizedPath; }
};

}  // namespace

std::vector<LivePhotoPair> matchPairs(
    const std::vector<std::string>& in, const IdentifierReading& reading,
    const std::function<FileOrigin(std::size_t index)>& originOf) {
  std::vector<const std::string*> videos;
  std::vector<const std::string*> photoPaths;
  for (const std::string& path : in) {
    switch (mediaKindOfName(lastPathComponentOf(path))) {
      case MediaKind::photo:
        photoPaths.push_back(&path);
        break;
      case MediaKind::video:
        videos.push_back(&path);
        break;
      case MediaKind::none:
        break;
    }
  }

  // Every file is read once, videos and photos together, before any decision: the choices below
  // are the same as when each photo is read in turn.
  std::vector<const char*> toRead;
  toRead.reserve(videos.size() + photoPaths.size());
  for (const std::string* path : videos) {
    toRead.push_back(path->c_str());
  }
  for (const std::string* path : photoPaths) {
    toRead.push_back(path->c_str());
  }
  std::vector<std::optional<ContentIdentifier>> identifiers = embeddedIdentifiers(toRead, reading);

  // The folders that hold videos, numbered, so keys that name a folder stay short.
  std::unordered_map<std::string_view, std::string> folders;
  auto folderNumber = [&folders](std::string_view path) -> const std::string* {
    auto found = folders.find(folderOf(path));
    return found == folders.end() ? nullptr : &found->second;
  };
  for (const std::string* path : videos) {
    folders.try_emplace(folderOf(*path), std::to_string(folders.size()));
  }

  // Each rule's preferences, best first, each its own index: under an identifier, a movie with
  // the photo's base name in its folder, then one with its base name, then one in its folder,
  // then any; by base name, one in its folder, then any.
  VideoIndex byIdentifierFolderAndName(videos.size());
  VideoIndex byIdentifierAndName(videos.size());
  VideoIndex byIdentifierAndFolder(videos.size());
  VideoIndex byIdentifier(videos.size());
  VideoIndex byFolderAndName(videos.size());
  VideoIndex byBaseName(videos.size());
  for (std::size_t v = 0; v < videos.size(); ++v) {
    std::string name = lowercasedBaseName(*videos[v]);
    const std::string& folder = *folderNumber(*videos[v]);
    if (identifiers[v]) {
      const ContentIdentifier& identifier = *identifiers[v];
      byIdentifierFolderAndName.file(keyOf(identifier, folder, name), v);
      byIdentifierAndName.file(keyOf(identifier, name), v);
      byIdentifierAndFolder.file(keyOf(identifier, folder), v);
      byIdentifier.file(identifier, v);
    }
    byFolderAndName.file(keyOf(folder, name), v);
    byBaseName.file(std::move(name), v);
  }

  std::vector<Photo> photos;
  photos.reserve(photoPaths.size());
  for (std::size_t p = 0; p < photoPaths.size(); ++p) {
    std::string normalized = nfc(*photoPaths[p]);
    photos.push_back({photoPaths[p], std::move(identifiers[videos.size() + p]),
                      normalized == *photoPaths[p] ? std::string() : std::move(normalized)});
  }
  // Unicode scalar order of the NFC paths is the byte order of their UTF-8 forms.
  std::stable_sort(photos.begin(), photos.end(),
                   [](const Photo& a, const Photo& b) { return a.sortKey() < b.sortKey(); });

  bool singlePair = photos.size() == 1 && videos.size() == 1;
  std::vector<bool> used(videos.size(), false);
  std::vector<LivePhotoPair> pairs;
  for (Photo& photo : photos) {
    std::optional<std::size_t> chosen;
    std::string name = lowercasedBaseName(*photo.path);
    // A photo in a folder without videos has no video beside it.
    const std::string* folder = folderNumber(*photo.path);
    if (photo.identifier) {
      const ContentIdentifier& identifier = *photo.identifier;
      if (folder) {
        chosen = byIdentifierFolderAndName.firstFree(keyOf(identifier, *folder, name), used);
      }
      if (!chosen) {
        chosen = byIdentifierAndName.firstFree(keyOf(identifier, name), used);
      }
      if (!chosen && folder) {
        chosen = byIdentifierAndFolder.firstFree(keyOf(identifier, *folder), used);
      }
      if (!chosen) {
        chosen = byIdentifier.firstFree(identifier, used);
      }
    }
    if (!chosen && folder) {
      chosen = byFolderAndName.firstFree(keyOf(*folder, name), used);
    }
    if (!chosen) {
      chosen = byBaseName.firstFree(name, used);
    }
    if (!chosen && singlePair) {
      chosen = 0;
    }
    if (chosen) {
      used[*chosen] = true;
      LivePhotoPair& pair =
          pairs.emplace_back(*photo.path, *videos[*chosen], std::move(photo.identifier));
      if (originOf) {
        pair.photoOrigin = originOf(static_cast<std::size_t>(photo.path - in.data()));
        pair.videoOrigin = originOf(static_cast<std::size_t>(videos[*chosen] - in.data()));
      }
    }
  }
  return pairs;
}

}  // namespace pairwell
