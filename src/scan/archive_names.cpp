#include "scan/archive_names.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <optional>

#include "base/unicode_text.h"

namespace pairwell {
namespace {

using Converter = std::unique_ptr<UConverter, void (*)(UConverter*)>;

struct DetectorClose {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};
using Detector = std::unique_ptr<UCharsetDetector, DetectorClose>;

// The bytes of one double-byte character.
struct BytePair {
  unsigned char lead;
  unsigned char trail;
};

// Whether a double-byte character lies in the level of its encoding that holds the characters in
// everyday use, as charset detectors weigh them: a misread name lands outside it far more often
// than a real one. Null for encodings without such levels.
using CommonCharacter = bool (*)(BytePair);

bool inByteRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// GB2312, the 6,763 characters of simplified Chinese in daily use, within GBK.
bool isCommonGbk(BytePair pair) {
  return inByteRange(pair.lead, 0xA1, 0xF7) && inByteRange(pair.trail, 0xA1, 0xFE);
}

// Big5's symbols and its 5,401 frequently used characters (up to 0xC67E), before the less
// frequent ones.
bool isCommonBig5(BytePair pair) {
  return inByteRange(pair.lead, 0xA1, 0xC6);
}

// Shift-JIS's symbols, kana and the first level of JIS X 0208 (up to 0x9872), before the second.
bool isCommonShiftJis(BytePair pair) {
  return inByteRange(pair.lead, 0x81, 0x98);
}

// KS X 1001, the 2,350 common Hangul syllables with symbols and Hanja, within code page 949's
// 11,172 syllables.
bool isCommonCp949(BytePair pair) {
  return inByteRange(pair.lead, 0xA1, 0xFE) && inByteRange(pair.trail, 0xA1, 0xFE);
}

// What one encoding is called by ICU's converters and by its charset detector.
struct Candidate {
  NameEncoding encoding;
  const char* converter;
  // The name ucsdet reports it under; null for the DOS code pages, which it does not know.
  const char* detected;
  bool singleByte;
  CommonCharacter common;
  // Points a reading starts behind by. Big5 starts one rare character behind GBK: both give Han
  // alone, told apart only by which characters are rare, and a real GBK name holds a character
  // beyond GB2312 (a given name such as 李玥, a traditional character) as often as a misread Big5
  // name does; the user's own language must win what is as good as a tie.
  int handicap;
};

// Every encoding a name may be in, in the order preferred on a tie: the user's own language first.
// ucsdet knows code page 949 by EUC-KR, the part of it that holds the common Hangul.
constexpr std::array<Candidate, 9> kCandidates{{
    {NameEncoding::gb18030, "GB18030", "GB18030", false, isCommonGbk, 0},
    {NameEncoding::utf8, "UTF-8", "UTF-8", false, nullptr, 0},
    {NameEncoding::big5, "windows-950-2000", "Big5", false, isCommonBig5, 1},
    {NameEncoding::shiftJis, "windows-31j", "Shift_JIS", false, isCommonShiftJis, 0},
    {NameEncoding::cp949, "windows-949-2000", "EUC-KR", false, isCommonCp949, 0},
    {NameEncoding::cp437, "ibm-437", nullptr, true, nullptr, 0},
    {NameEncoding::cp850, "ibm-850", nullptr, true, nullptr, 0},
    {NameEncoding::cp852, "ibm-852", nullptr, true, nullptr, 0},
    {NameEncoding::cp866, "ibm-866", nullptr, true, nullptr, 0},
}};

const Candidate& candidateFor(NameEncoding encoding) {
  return *std::find_if(kCandidates.begin(), kCandidates.end(),
                       [&](const Candidate& candidate) { return candidate.encoding == encoding; });
}

// The names a choice is made from, at most this many bytes of them: enough to tell any encoding,
// and a bound on the time an archive of many long names takes.
constexpr std::size_t kSampleBytes = 64 << 10;

// Penalties for what a reading makes of the names, in points; a reading's implausibility is their
// sum over all names. Real names score 0.
// A word of letters from two scripts, like "Caf茅" (UTF-8 read as GBK) or "珙넺": nobody writes
// that, but a wrong code page gives it all the time.
constexpr int kMixedScripts = 4;
// A lone non-ASCII letter as a word, like "è" for 猫 (GBK read as UTF-8) or "Γ" among box
// drawing: a word of one accented letter is rare, a misread byte pair often gives one.
constexpr int kLoneLetter = 4;
// A Latin word of accented letters alone, like "ÀËñ": European words have plain letters too.
constexpr int kOnlyAccentedLetters = 3;
// Box drawing, private-use, unassigned and control characters: no one types them into a name.
constexpr int kUntypeable = 3;
// Symbols and punctuation rare in names (½, ¿, ±, ⌐), half-width katakana, Hangul jamo, letters
// few languages use (ү, ɽ, ⁿ), a double-byte character outside its encoding's common level, a
// capital after a small letter in a word with accents ("KàÕ", "ĄŰźG"): possible, but what a misread
// byte gives more often than a person.
constexpr int kRare = 1;
// What the detector's confidence of 100 is worth in points: less than one implausible word, since
// on a few short names its lists of frequent characters often find nothing and it is sure of any
// valid UTF-8, yet enough to decide between readings that are equally plausible.
constexpr int kDetectorPoints = 2;

// The script a letter belongs to, with the scripts written together as one: Hiragana, Katakana
// and Han in Japanese. Full-width Latin letters count apart, as nobody mixes them with ASCII ones.
enum class Script { none, latin, fullWidthLatin, greek, cyrillic, hanOrKana, hangul, other };

bool inRange(UChar32 c, UChar32 low, UChar32 high) {
  return c >= low && c <= high;
}

Script scriptOf(UChar32 c) {
  if (inRange(c, 0xFF21, 0xFF3A) || inRange(c, 0xFF41, 0xFF5A)) {
    return Script::fullWidthLatin;
  }
  UErrorCode status = U_ZERO_ERROR;
  switch (uscript_getScript(c, &status)) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
      return Script::none;
    case USCRIPT_LATIN:
      return Script::latin;
    case USCRIPT_GREEK:
      return Script::greek;
    case USCRIPT_CYRILLIC:
      return Script::cyrillic;
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
      return Script::hanOrKana;
    case USCRIPT_HANGUL:
      return Script::hangul;
    default:
      return Script::other;
  }
}

// Non-ASCII punctuation people do put in names: CJK punctuation (【】、「」), full-width forms
// (（）＿), dashes, quotes and ellipses, the middle dots.
bool isNamePunctuation(UChar32 c) {
  return inRange(c, 0x3000, 0x303F) || inRange(c, 0xFF01, 0xFF60) || inRange(c, 0x2010, 0x2027) ||
         c == 0x00B7 || c == 0x30FB;
}

// The penalty for one character that is not part of a word.
int characterPenalty(UChar32 c) {
  if (c < 0x80 || isNamePunctuation(c)) {
    return 0;
  }
  std::uint32_t category = U_GET_GC_MASK(c);
  if (inRange(c, 0x2500, 0x259F) || c == 0xFFFD ||
      (category & (U_GC_CO_MASK | U_GC_CN_MASK | U_GC_CC_MASK | U_GC_CS_MASK)) != 0) {
    return kUntypeable;
  }
  if ((category & U_GC_ND_MASK) != 0) {
    return 0;
  }
  return kRare;
}

// Letters that are real but rare in names: half-width katakana, the jamo of Hangul standing alone,
// Latin letters beyond Latin-1 and Latin Extended-A (IPA, modifier letters, ª and º) and
// Cyrillic letters beyond the Russian, Ukrainian, Belarusian and Serbian alphabets.
bool isRareLetter(UChar32 c, Script script) {
  if (inRange(c, 0xFF61, 0xFF9F) || inRange(c, 0x3131, 0x318E)) {
    return true;
  }
  if (script == Script::latin) {
    return c > 0x017F || c == 0x00AA || c == 0x00BA;
  }
  if (script == Script::cyrillic) {
    return c > 0x045F;
  }
  return false;
}

// A run of letters (and the marks on them) as a reading of one name gives it.
class Word {
 public:
  void add(UChar32 c) {
    Script script = scriptOf(c);
    if (script != Script::none) {
      mixed_ = mixed_ || (script_ != Script::none && script != script_);
      script_ = script;
    }
    if ((U_GET_GC_MASK(c) & U_GC_L_MASK) == 0) {
      return;
    }
    ++(c < 0x80 ? asciiLetters_ : otherLetters_);
    if (isRareLetter(c, script)) {
      penalty_ += kRare;
    }
    // Weighed when the word ends, and only in one with accented letters: "iPhone" is fine.
    if ((U_GET_GC_MASK(c) & U_GC_LU_MASK) != 0 && afterSmall_) {
      ++capitalsAfterSmall_;
    }
    afterSmall_ = (U_GET_GC_MASK(c) & U_GC_LL_MASK) != 0;
  }

  // The penalty for this word as a whole, and its characters', when it ends; then empty again.
  int finish() {
    int penalty = penalty_ + (otherLetters_ > 0 ? capitalsAfterSmall_ * kRare : 0);
    bool alphabet =
        script_ == Script::latin || script_ == Script::greek || script_ == Script::cyrillic;
    if (mixed_) {
      penalty += kMixedScripts;
    } else if (alphabet && otherLetters_ == 1 && asciiLetters_ == 0) {
      penalty += kLoneLetter;
    } else if (script_ == Script::latin && otherLetters_ > 1 && asciiLetters_ == 0) {
      penalty += kOnlyAccentedLetters;
    }
    *this = Word();
    return penalty;
  }

 private:
  Script script_ = Script::none;
  bool mixed_ = false;
  int asciiLetters_ = 0;
  int otherLetters_ = 0;
  bool afterSmall_ = false;
  int capitalsAfterSmall_ = 0;
  int penalty_ = 0;
};

bool isAsciiLetter(UChar32 c) {
  return inRange(c, 'A', 'Z') || inRange(c, 'a', 'z');
}

// How implausible `name`, as a reading gives it, is as a file name people write.
int implausibility(std::u16string_view name) {
  int penalty = 0;
  Word word;
  UChar32 before = 0;
  for (std::size_t i = 0; i < name.size();) {
    UChar32 c;
    U16_NEXT(name.data(), i, name.size(), c);
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0) {
      word.add(c);
    } else {
      penalty += word.finish() + characterPenalty(c);
      // CJK punctuation inside a Latin word ("M〕ler" for Müller in Shift-JIS) mixes two scripts
      // as much as a Han character there does.
      if (isNamePunctuation(c) && c >= 0x3000 && isAsciiLetter(before) && i < name.size() &&
          isAsciiLetter(name[i])) {
        penalty += kMixedScripts;
      }
    }
    before = c;
  }
  return penalty + word.finish();
}

// How many double-byte characters of `name` lie outside the common level of `candidate`, which
// must decode it.
int rareCharacters(const Candidate& candidate, std::string_view name) {
  if (candidate.common == nullptr) {
    return 0;
  }
  int rare = 0;
  for (std::size_t i = 0; i < name.size();) {
    auto lead = static_cast<unsigned char>(name[i]);
    bool halfWidthKana =
        candidate.encoding == NameEncoding::shiftJis && inByteRange(lead, 0xA1, 0xDF);
    if (lead < 0x81 || halfWidthKana || i + 1 >= name.size()) {
      ++i;
      continue;
    }
    auto trail = static_cast<unsigned char>(name[i + 1]);
    // GB18030's four-byte characters, a digit second, lie beyond GBK altogether.
    bool fourBytes = candidate.encoding == NameEncoding::gb18030 && inByteRange(trail, 0x30, 0x39);
    if (fourBytes || !candidate.common({lead, trail})) {
      ++rare;
    }
    i += fourBytes ? 4 : 2;
  }
  return rare;
}

// An ICU converter from `name` to Unicode; null when ICU lacks it. Failing to decode stops it
// when `stopAtError` is set, instead of substituting.
Converter openConverter(const char* name, bool stopAtError) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status), ucnv_close);
  if (U_FAILURE(status)) {
    return Converter(nullptr, ucnv_close);
  }
  if (stopAtError) {
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  }
  return converter;
}

// `bytes` decoded by `converter` as UTF-16; nothing when the converter stops at an error.
std::optional<std::u16string> toUtf16(UConverter* converter, std::string_view bytes) {
  // No encoding here gives more UTF-16 units than bytes.
  std::u16string units(bytes.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(units.data()),
                                 static_cast<int32_t>(units.size()), bytes.data(),
                                 static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) {
    return std::nullopt;
  }
  units.resize(static_cast<std::size_t>(length));
  return units;
}

// The penalty `candidate`'s reading of `names` earns; nothing when some name does not decode.
std::optional<int> implausibilityOf(const Candidate& candidate,
                                    const std::vector<std::string>& names) {
  Converter converter = openConverter(candidate.converter, true);
  if (!converter) {
    return std::nullopt;
  }
  int penalty = 0;
  for (const std::string& name : names) {
    std::optional<std::u16string> decoded = toUtf16(converter.get(), name);
    if (!decoded) {
      return std::nullopt;
    }
    penalty += implausibility(*decoded) + rareCharacters(candidate, name) * kRare;
  }
  return penalty;
}

// How sure ucsdet is of each candidate for `names`, from 0 to 100, in the order of kCandidates.
std::array<int, kCandidates.size()> detectorConfidence(const std::vector<std::string>& names) {
  std::array<int, kCandidates.size()> confidence{};
  std::string text;
  for (const std::string& name : names) {
    text += name;
    text += '\n';
  }
  // ucsdet weighs its lists of frequent characters only past ten double-byte characters and
  // gives every reading the same low confidence below; a few short names are repeated to that
  // length, so the lists count for them as for many names.
  std::size_t nonAscii = std::count_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (nonAscii > 0 && nonAscii < 24) {
    std::string once = text;
    for (std::size_t seen = nonAscii; seen < 24; seen += nonAscii) {
      text += once;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  Detector detector(ucsdet_open(&status));
  ucsdet_setText(detector.get(), text.data(), static_cast<int32_t>(text.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status)) {
    // Without the detector, plausibility alone decides.
    return confidence;
  }
  for (int32_t i = 0; i < count; ++i) {
    const char* name = ucsdet_getName(matches[i], &status);
    for (std::size_t c = 0; c < kCandidates.size(); ++c) {
      if (name != nullptr && kCandidates[c].detected != nullptr &&
          std::string_view(name) == kCandidates[c].detected) {
        confidence[c] = std::max(confidence[c], ucsdet_getConfidence(matches[i], &status));
      }
    }
  }
  return confidence;
}

}  // namespace

void NameEncodingChoice::consider(std::string_view name) {
  if (isAscii(name) || bytes_ >= kSampleBytes) {
    return;
  }
  bytes_ += name.size();
  names_.emplace_back(name);
}

NameEncoding NameEncodingChoice::chosen() const {
  if (names_.empty()) {
    return NameEncoding::utf8;
  }
  std::array<int, kCandidates.size()> confidence = detectorConfidence(names_);
  std::optional<int> best;
  NameEncoding chosen = NameEncoding::cp437;
  for (std::size_t c = 0; c < kCandidates.size(); ++c) {
    std::optional<int> penalty = implausibilityOf(kCandidates[c], names_);
    if (!penalty) {
      continue;
    }
    // In hundredths of a point, so the detector's confidence counts in full.
    int score = confidence[c] * kDetectorPoints - (*penalty + kCandidates[c].handicap) * 100;
    // Only a higher score displaces an earlier candidate: ties go to the one listed first.
    if (!best || score > *best) {
      best = score;
      chosen = kCandidates[c].encoding;
    }
  }
  return chosen;
}

NameDecoder::NameDecoder(NameEncoding encoding)
    : encoding_(encoding), converter_(nullptr, ucnv_close) {
  if (encoding != NameEncoding::utf8) {
    const Candidate& candidate = candidateFor(encoding);
    singleByte_ = candidate.singleByte;
    converter_ = openConverter(candidate.converter, false);
  }
}

NameDecoder::~NameDecoder() = default;

std::string NameDecoder::operator()(std::string_view name) const {
  if (encoding_ == NameEncoding::utf8 || !converter_ || isAscii(name)) {
    return nfc(name);
  }
  std::string decoded;
  decoded.reserve(name.size() * 2);
  if (!singleByte_) {
    if (std::optional<std::u16string> units = toUtf16(converter_.get(), name)) {
      decoded += toUtf8(*units);
    }
    return nfc(decoded);
  }
  // ICU's tables for the DOS code pages trade 0x1A, 0x1C and 0x7F among control characters; ASCII
  // stays ASCII here, so only the stretches above it are converted.
  for (std::size_t i = 0; i < name.size();) {
    std::size_t end = i;
    while (end < name.size() && static_cast<unsigned char>(name[end]) >= 0x80) {
      ++end;
    }
    if (end == i) {
      decoded += name[i++];
      continue;
    }
    if (std::optional<std::u16string> units = toUtf16(converter_.get(), name.substr(i, end - i))) {
      decoded += toUtf8(*units);
    }
    i = end;
  }
  return nfc(decoded);
}

}  // namespace pairwell
