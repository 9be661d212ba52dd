#include "scan/archive_names.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <optional>

#include "base/unicode_text.h"

namespace pairwell {
namespace {

using Converter = std::unique_ptr<UConverter, void (*)(UConverter*)>;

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

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Whether every two-byte character of `name`, read as GB18030, lies in GB2312's rows. Four-byte
// characters (a digit as second byte) are left to the decoder.
bool hasOnlyGb2312Pairs(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    auto lead = static_cast<unsigned char>(name[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (i + 1 >= name.size()) {
      return false;
    }
    auto second = static_cast<unsigned char>(name[i + 1]);
    if (inRange(second, 0x30, 0x39)) {
      i += 4;
      continue;
    }
    if (!inRange(lead, 0xA1, 0xF7) || !inRange(second, 0xA1, 0xFE)) {
      return false;
    }
    i += 2;
  }
  return true;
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

}  // namespace

NameEncodingChoice::NameEncodingChoice() : gb18030_(nullptr, ucnv_close) {}
NameEncodingChoice::~NameEncodingChoice() = default;

void NameEncodingChoice::consider(std::string_view name) {
  if (isAscii(name)) {
    return;
  }
  if (allUtf8_ && !isValidUtf8(name)) {
    allUtf8_ = false;
  }
  // Every name counts, also one valid as UTF-8 before the first that is not; the cheap test of
  // the bytes' shape rules most names out before ICU decodes any.
  if (!allGb2312_ || !hasOnlyGb2312Pairs(name)) {
    allGb2312_ = false;
    return;
  }
  if (!gb18030_) {
    gb18030_ = openConverter("GB18030", true);
  }
  allGb2312_ = gb18030_ && toUtf16(gb18030_.get(), name).has_value();
}

NameEncoding NameEncodingChoice::chosen() const {
  if (allUtf8_) {
    return NameEncoding::utf8;
  }
  return allGb2312_ ? NameEncoding::gb18030 : NameEncoding::cp437;
}

NameDecoder::NameDecoder(NameEncoding encoding)
    : encoding_(encoding), converter_(nullptr, ucnv_close) {
  switch (encoding) {
    case NameEncoding::utf8:
      break;
    case NameEncoding::gb18030:
      converter_ = openConverter("GB18030", false);
      break;
    case NameEncoding::cp437:
      converter_ = openConverter("ibm-437", false);
      break;
  }
}

NameDecoder::~NameDecoder() = default;

std::string NameDecoder::operator()(std::string_view name) const {
  if (encoding_ == NameEncoding::utf8 || !converter_ || isAscii(name)) {
    return nfc(name);
  }
  std::string decoded;
  decoded.reserve(name.size() * 2);
  if (encoding_ == NameEncoding::gb18030) {
    if (std::optional<std::u16string> units = toUtf16(converter_.get(), name)) {
      decoded += toUtf8(*units);
    }
    return nfc(decoded);
  }
  // ICU's table for code page 437 trades 0x1A, 0x1C and 0x7F among control characters; ASCII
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
