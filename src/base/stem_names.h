#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// How files that belong together are named in one folder: they share one stem (the name without
// its extension), and a stem already taken is numbered, "IMG_1 (2)", "IMG_1 (3)" ... The photo
// library, its exports and the unpacking of archives all number names so.
namespace pairwell {

// The longest file name written, in bytes: what ext4 and most file systems allow.
inline constexpr std::size_t kLongestFileName = 255;

// The key under which two stems clash: case-folded, canonically composed.
std::string stemKey(std::string_view stem);

// The stem of a file name: all before its last dot, or the whole name when it has no extension.
std::string_view stemOf(std::string_view fileName);

// A stem key split into the base it numbers and its number: "img_1 (3)" is "img_1" and 3; a key
// without " (n)" at its end (n from 2, without leading zeros) is its own base with the number 1.
struct NumberedStem {
  std::string baseKey;
  std::uint64_t number = 1;
};
NumberedStem numberedStem(std::string_view key);

// `base` followed by `suffix`, with `base` shortened at a UTF-8 character boundary (any byte that
// does not continue a character, for names that are not UTF-8) so that the stem followed by a dot
// and an extension of `extensionBytes` bytes fits in kLongestFileName bytes.
std::string fittedStem(std::string_view base, std::string_view suffix, std::size_t extensionBytes);

// The stems already used in one folder, by key, as a StemPicker asks about them.
class TakenStems {
 public:
  virtual ~TakenStems() = default;
  virtual bool hasKey(const std::string& key) = 0;
  // The smallest n >= `from` for which the key `baseKey` + " (n)" is not taken. Any answer from
  // `from` on is sound, as the picker checks the stem it then makes; a higher one only skips
  // free numbers.
  virtual std::uint64_t firstUntakenSuffix(const std::string& baseKey, std::uint64_t from) = 0;
  // Marks a stem the picker handed out as used.
  virtual void addKey(const std::string& key) = 0;
};

// Picks free stems in one folder, so that many files with one name are named in linear time.
class StemPicker {
 public:
  explicit StemPicker(TakenStems& taken) : taken_(taken) {}

  // The stem for new files called `base`: `base` itself when it is free,
  // else "base (2)", "base (3)" ..., the first free one after those this picker handed out
  // before for the same base; each fitted with fittedStem. Marks it as used.
  std::string takeFreeStem(std::string_view base, std::size_t extensionBytes);

 private:
  TakenStems& taken_;
  std::unordered_map<std::string, std::uint64_t> nextSuffix_;
};

}  // namespace pairwell
