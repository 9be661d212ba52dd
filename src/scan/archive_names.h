#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UConverter;

namespace pairwell {

// How the names of an archive's entries that carry no mark of UTF-8 (neither the UTF-8 flag nor a
// Unicode path field) are read. ZIP leaves it open; one choice holds for a whole archive. Besides
// UTF-8, these are the code pages Windows writes names in, by the language it is set to.
enum class NameEncoding {
  utf8,      // what macOS, Linux, 7-Zip and most other tools write
  gb18030,   // GBK, as Windows set to Simplified Chinese writes (GB18030 holds all of GBK)
  big5,      // Windows set to Traditional Chinese (code page 950)
  shiftJis,  // Windows set to Japanese (code page 932)
  cp949,     // Windows set to Korean (EUC-KR with the rest of Hangul)
  cp437,     // the DOS code page of Windows set to English
  cp850,     // the DOS code page of Windows set to a Western European language
  cp852,     // the DOS code page of Windows set to a Central European language
  cp866,     // the DOS code page of Windows set to Russian
};

// Chooses the encoding of one archive's unmarked names from all of them together. Each encoding
// that decodes every name without error is a candidate; the candidates are weighed by how
// plausible the names they give are (one script to a word, no box drawing, no private-use
// characters, no lone accented letter, few characters beyond the common level of their encoding)
// and by how sure ICU's charset detector is of them, the names being too short for either alone.
// On a tie GB18030 wins, the language of the people this program is written for.
class NameEncodingChoice {
 public:
  // Takes one unmarked name into account; names of ASCII alone say nothing and are not kept.
  void consider(std::string_view name);
  NameEncoding chosen() const;

 private:
  std::vector<std::string> names_;
  std::size_t bytes_ = 0;
};

// Reads unmarked names in one encoding, giving UTF-8 in NFC, the form names take on disk here (as
// macOS writes names decomposed, NFC is also what a UTF-8 name becomes).
// Holds its converter, so one reader serves every name of an archive; not for two threads at once.
class NameDecoder {
 public:
  explicit NameDecoder(NameEncoding encoding);
  ~NameDecoder();
  NameDecoder(const NameDecoder&) = delete;
  NameDecoder& operator=(const NameDecoder&) = delete;

  // `name` read in this decoder's encoding. Bytes that do not decode (only possible when the
  // archive changed since the encoding was chosen) become U+FFFD.
  std::string operator()(std::string_view name) const;

 private:
  NameEncoding encoding_;
  bool singleByte_ = false;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter_;
};

}  // namespace pairwell
