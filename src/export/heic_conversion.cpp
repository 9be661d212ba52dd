#include "export/heic_conversion.h"

#include <libheif/heif.h>

#include <memory>
#include <new>
#include <span>
#include <vector>

#include "base/error.h"
#include "export/conversion_failure.h"
#include "export/descriptor_reading.h"
#include "export/jpeg_codec.h"
#include "export/jpeg_metadata.h"
#include "heif/descriptor_input.h"
#include "heif/heif_owners.h"

namespace pairwell::exporting {
namespace {

using heif::Context;
using heif::DescriptorInput;
using heif::Handle;
using heif::Image;

// Turns a failure of libheif into ours: the system's reason when reading failed, else what kind
// of trouble the file is in. libheif's own texts are English and are not shown.
void check(const heif_error& error, const DescriptorInput& input, const OpenedFile& still) {
  if (error.code == heif_error_Ok) {
    return;
  }
  if (input.systemError() != 0) {
    throwSystemError(input.systemError(), "无法读取" + inQuotes(still.displayName));
  }
  switch (error.code) {
    case heif_error_Memory_allocation_error:
      // A picture larger than libheif's limits is a damaged header, not a lack of memory.
      if (error.subcode == heif_suberror_Security_limit_exceeded) {
        throwConversionFailure(still, TargetFormat::jpeg, kDamaged);
      }
      throw std::bad_alloc();
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
      throwConversionFailure(still, TargetFormat::jpeg, kUnsupportedPicture);
    default:
      throwConversionFailure(still, TargetFormat::jpeg, kDamaged);
  }
}

// A JPEG of the primary picture, upright, and its size.
struct UprightJpeg {
  std::string bytes;
  int width = 0;
  int height = 0;
};

UprightJpeg jpegOfPicture(const heif_image_handle* primary, const DescriptorInput& input,
                          const OpenedFile& still) {
  // 8-bit RGB, deeper pictures too, with the file's rotation, mirroring and cropping applied (by
  // default). libheif (1.15) turns every picture into RGB before anything else, even when Y'CbCr
  // is asked for, which it then makes again from the RGB: RGB is the quickest way to a JPEG.
  heif_image* decoded = nullptr;
  check(heif_decode_image(primary, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          nullptr),
        input, still);
  Image image(decoded);
  PixelView pixels;
  pixels.samples =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &pixels.stride);
  pixels.width = heif_image_get_width(image.get(), heif_channel_interleaved);
  pixels.height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (pixels.samples == nullptr || pixels.width <= 0 || pixels.height <= 0) {
    throwConversionFailure(still, TargetFormat::jpeg, kUnsupportedPicture);
  }
  return {jpegOfPixels(pixels, ColourSampling::quarter, still), pixels.width, pixels.height};
}

// The TIFF structure of the picture's first Exif block, which starts with the offset of the
// TIFF header from the end of those four bytes; empty when there is none.
std::vector<std::uint8_t> exifOf(const heif_image_handle* primary) {
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(primary, "Exif", &id, 1) != 1) {
    return {};
  }
  std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(primary, id));
  if (block.size() < 4 ||
      heif_image_handle_get_metadata(primary, id, block.data()).code != heif_error_Ok) {
    return {};
  }
  std::uint64_t offset = std::uint64_t{block[0]} << 24 | std::uint64_t{block[1]} << 16 |
                         std::uint64_t{block[2]} << 8 | block[3];
  if (offset >= block.size() - 4) {
    return {};
  }
  block.erase(block.begin(), block.begin() + 4 + static_cast<std::ptrdiff_t>(offset));
  return block;
}

std::vector<std::uint8_t> iccProfileOf(const heif_image_handle* primary) {
  heif_color_profile_type type = heif_image_handle_get_color_profile_type(primary);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) {
    return {};
  }
  std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(primary));
  if (profile.empty() ||
      heif_image_handle_get_raw_color_profile(primary, profile.data()).code != heif_error_Ok) {
    return {};
  }
  return profile;
}

}  // namespace

std::string jpegFromHeic(const OpenedFile& still) {
  DescriptorInput input(still.fd, static_cast<std::int64_t>(sizeOf(still)));
  Context context(heif_context_alloc());
  if (!context) {
    throw std::bad_alloc();
  }
  check(heif_context_read_from_reader(context.get(), DescriptorInput::reader(), input.userData(),
                                      nullptr),
        input, still);
  heif_image_handle* primaryHandle = nullptr;
  check(heif_context_get_primary_image_handle(context.get(), &primaryHandle), input, still);
  Handle primary(primaryHandle);

  UprightJpeg jpeg = jpegOfPicture(primary.get(), input, still);
  JpegMetadata metadata(jpeg.bytes, still);
  std::vector<std::uint8_t> exif = exifOf(primary.get());
  if (!exif.empty()) {
    metadata.takeExif(exif);
  }
  metadata.takeIccProfile(iccProfileOf(primary.get()));
  metadata.markUpright(jpeg.width, jpeg.height);
  return metadata.written();
}

}  // namespace pairwell::exporting
