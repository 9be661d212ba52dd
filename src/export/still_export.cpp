/*
 * Picks the still's conversion from its first 12 bytes. A JPEG is turned upright, a HEIC that
 * libheif supports is converted, and anything else throws a conversion failure.
 */
#include "export/still_export.h"

#include <libheif/heif.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "base/descriptor_reads.h"
#include "base/error.h"
#include "export/conversion_failure.h"
#include "export/descriptor_reading.h"
#include "export/heic_conversion.h"
#include "export/jpeg_turning.h"

namespace pairwell::exporting {

std::string stillAsJpeg(const OpenedFile& still) {
  std::array<std::uint8_t, 12> start{};
  std::optional<std::size_t> got = readAt(still.fd, start.data(), start.size(), 0);
  // A failed read reports the system's errno; a short file still goes on to the checks, with
  // `*got` below 12.
  if (!got) {
    throwSystemError(errno, "无法读取" + inQuotes(still.displayName));
  }
  // A JPEG starts with FF D8 followed by a marker's FF, so three bytes are needed.
  if (*got >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) {
    return uprightJpeg(wholeFile(still), still);
  }
  switch (heif_check_filetype(start.data(), static_cast<int>(*got))) {
    case heif_filetype_yes_supported:
      return jpegFromHeic(still);
    case heif_filetype_yes_unsupported:
      throwConversionFailure(still, TargetFormat::jpeg, kUnsupportedPicture);
    default:
      throwConversionFailure(still, TargetFormat::jpeg, kNotAPhoto);
  }
}

}  // namespace pairwell::exporting
