#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// How the files of a Live Photo are named in a day folder: both halves share one stem (the name
// without its extension), and no two Live Photos of a folder share a stem, compared without case.
namespace pairwell::photos {

// The longest file name the library writes, in bytes.
inline constexpr std::size_t kLongestFileName = 255;

// The key under which two stems clash: case-folded, canonically composed.
std::string stemKey(std::string_view stem);

// The stem of a file name: all before its last dot, or the whole name when it has no extension.
std::string_view stemOf(std::string_view fileName);

// `base` followed by `suffix`, with `base` shortened at a UTF-8 character boundary (any byte that
// does not continue a character, for names that are not UTF-8) so that the stem followed by a dot
// and an extension of `extensionBytes` bytes fits in kLongestFileName bytes.
std::string fittedStem(std::string_view base, std::string_view suffix, std::size_t extensionBytes);

// The stems already used in one folder, and the next suffix to try for each base, so that many
// Live Photos with one name are named in linear time.
class StemIndex {
 public:
  // Marks the stem of an existing entry or of a reserved Live Photo as used.
  void addTaken(std::string_view stem);
  // The same for a stem known by its key.
  void addTakenKey(std::string key) { taken_.insert(std::move(key)); }
  bool isTaken(std::string_view stem) const;

  // Picks the stem for a new Live Photo whose photo is called `base`: `base` itself when it is
  // free, else "base (2)", "base (3)" ..., the first free one after those this index handed out
  // before for the same base; each fitted with fittedStem. Marks it as used.
  std::string takeFreeStem(std::string_view base, std::size_t extensionBytes);

 private:
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, std::uint64_t> nextSuffix_;
};

}  // namespace pairwell::photos
