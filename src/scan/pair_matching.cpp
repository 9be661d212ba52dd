#include "scan/pair_matching.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "scan/content_identifier.h"
#include "scan/media_kind.h"
#include "scan/unicode_text.h"

namespace pairwell {
namespace {

// Videos filed under one key, in input order. The cursor only moves forward over used videos,
// since a used video never becomes free again; so all look-ups together stay linear.
struct VideoQueue {
  std::vector<std::size_t> videos;
  std::size_t cursor = 0;

  std::optional<std::size_t> firstFree(const std::vector<bool>& used) {
    while (cursor < videos.size() && used[videos[cursor]]) {
      ++cursor;
    }
    return cursor < videos.size() ? std::optional(videos[cursor]) : std::nullopt;
  }
};

using VideoIndex = std::unordered_map<std::string, VideoQueue>;

std::optional<std::size_t> firstFreeUnder(VideoIndex& index, const std::string& key,
                                          const std::vector<bool>& used) {
  auto entry = index.find(key);
  return entry == index.end() ? std::nullopt : entry->second.firstFree(used);
}

std::string lowercasedBaseName(const FileLocation& location) {
  return caseFoldedKey(baseName(location));
}

struct Photo {
  const FileLocation* location;
  std::optional<ContentIdentifier> identifier;
  std::string sortKey;
};

}  // namespace

std::vector<LivePhotoPair> matchPairs(const std::vector<FileLocation>& in) {
  std::vector<FileLocation> videos;
  std::vector<std::size_t> photoInputs;
  for (std::size_t i = 0; i < in.size(); ++i) {
    switch (mediaKindOf(in[i])) {
      case MediaKind::photo:
        photoInputs.push_back(i);
        break;
      case MediaKind::video:
        videos.push_back(in[i]);
        break;
      case MediaKind::none:
        break;
    }
  }

  // Every file is read once, videos and photos together, before any decision: the choices below
  // are the same as when each photo is read in turn.
  std::vector<FileLocation> toRead = videos;
  for (std::size_t input : photoInputs) {
    toRead.push_back(in[input]);
  }
  std::vector<std::optional<ContentIdentifier>> identifiers = embeddedIdentifiers(toRead);

  VideoIndex byIdentifier;
  VideoIndex byBaseName;
  for (std::size_t v = 0; v < videos.size(); ++v) {
    if (identifiers[v]) {
      byIdentifier[*identifiers[v]].videos.push_back(v);
    }
    byBaseName[lowercasedBaseName(videos[v])].videos.push_back(v);
  }

  std::vector<Photo> photos;
  photos.reserve(photoInputs.size());
  for (std::size_t p = 0; p < photoInputs.size(); ++p) {
    const FileLocation& location = in[photoInputs[p]];
    photos.push_back(
        {&location, std::move(identifiers[videos.size() + p]), nfc(location.native())});
  }
  // Unicode scalar order of the NFC paths is the byte order of their UTF-8 forms.
  std::stable_sort(photos.begin(), photos.end(),
                   [](const Photo& a, const Photo& b) { return a.sortKey < b.sortKey; });

  bool singlePair = photos.size() == 1 && videos.size() == 1;
  std::vector<bool> used(videos.size(), false);
  std::vector<LivePhotoPair> pairs;
  for (Photo& photo : photos) {
    std::optional<std::size_t> chosen;
    if (photo.identifier) {
      chosen = firstFreeUnder(byIdentifier, *photo.identifier, used);
    }
    if (!chosen) {
      chosen = firstFreeUnder(byBaseName, lowercasedBaseName(*photo.location), used);
    }
    if (!chosen && singlePair) {
      chosen = 0;
    }
    if (chosen) {
      used[*chosen] = true;
      pairs.push_back({*photo.location, videos[*chosen], std::move(photo.identifier)});
    }
  }
  return pairs;
}

}  // namespace pairwell
