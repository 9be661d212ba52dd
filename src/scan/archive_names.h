#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace pairwell {

// How the names of an archive's entries that carry no mark of UTF-8 (neither the UTF-8 flag nor a
// Unicode path field) are read. ZIP leaves it open; one choice holds for a whole archive.
enum class NameEncoding {
  utf8,     // what macOS, Linux, 7-Zip and most other tools write
  gb18030,  // GBK, as Windows set to Chinese writes
  cp437,    // the DOS code page, as Windows set to a Western language writes
};

// Chooses the encoding of one archive's unmarked names from all of them, as they stand: UTF-8 when
// every one is valid UTF-8; else GB18030 when every one that is not ASCII decodes as GB18030 and
// all its two-byte characters lie in GB2312's rows (lead byte 0xA1-0xF7, trail byte 0xA1-0xFE);
// else CP437, in which every byte is a character.
class NameEncodingChoice {
 public:
  NameEncodingChoice();
  ~NameEncodingChoice();
  NameEncodingChoice(const NameEncodingChoice&) = delete;
  NameEncodingChoice& operator=(const NameEncodingChoice&) = delete;

  // Takes one unmarked name into account.
  void consider(std::string_view name);
  NameEncoding chosen() const;

 private:
  bool allUtf8_ = true;
  bool allGb2312_ = true;
  // Opened at the first name that is not UTF-8.
  std::unique_ptr<UConverter, void (*)(UConverter*)> gb18030_;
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
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter_;
};

}  // namespace pairwell
