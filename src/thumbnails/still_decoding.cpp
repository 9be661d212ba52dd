#include "thumbnails/still_decoding.h"

#include <libheif/heif.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <QImageReader>

#include "base/error.h"
#include "base/file_location.h"
#include "heif/descriptor_input.h"
#include "heif/heif_owners.h"
#include "thumbnails/picture_scaling.h"
#include "thumbnails/regular_file.h"

namespace pairwell::thumbnails {
namespace {

// Past this, the side libheif refuses outright; the pixel count is ours to check (a 30000 x 3000
// panorama is within it, a 16384 x 16384 square is not).
constexpr int kHeifSideLimit = 32768;
// A decode that large leaves its pages with the allocator unless they are handed back.
constexpr qsizetype kTrimAfterBytes = 64 << 20;

using heif::Context;
using heif::Handle;
using heif::Image;

[[noreturn]] void throwUnreadable(const FileLocation& file, const std::string& why) {
  throw UnreadableStill(file, why);
}

std::string tooLarge(std::int64_t width, std::int64_t height) {
  return "照片太大（" + std::to_string(width) + " × " + std::to_string(height) + "）";
}

bool tooManyPixels(std::int64_t width, std::int64_t height) {
  return width * height > kMaxStillPixels;
}

// libheif's reason, said in Chinese.
std::string reasonOf(const heif_error& error) {
  switch (error.code) {
    case heif_error_Unsupported_filetype:
      return "不是 HEIC 照片";
    case heif_error_Unsupported_feature:
      return "照片的格式不受支持";
    case heif_error_Memory_allocation_error:
      return error.subcode == heif_suberror_Security_limit_exceeded ? "照片太大"
                                                                    : systemReason(ENOMEM);
    default:
      return "文件已损坏";
  }
}

void check(const heif_error& error, const FileLocation& file) {
  if (error.code != heif_error_Ok) {
    throwUnreadable(file, reasonOf(error));
  }
}

RegularFile openStill(const FileLocation& file) {
  std::string why;
  std::optional<RegularFile> opened = openRegularFile(file, &why);
  if (!opened) {
    throwUnreadable(file, why);
  }
  return std::move(*opened);
}

int longestSideOf(const heif_image_handle* handle) {
  return std::max(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

bool decodable(const heif_image_handle* handle) {
  return !tooManyPixels(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The smallest embedded thumbnail whose longest side reaches `longestSide`; failing that, with
// `anySize`, the largest one that may be decoded; if any.
enum class AnySize { no, yes };
Handle fittingThumbnail(const heif_image_handle* primary, int longestSide, AnySize anySize,
                        const FileLocation& file) {
  int count = heif_image_handle_get_number_of_thumbnails(primary);
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
  count = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  Handle best;
  Handle largest;
  for (int i = 0; i < count; ++i) {
    heif_image_handle* thumbnail = nullptr;
    check(heif_image_handle_get_thumbnail(primary, ids[static_cast<std::size_t>(i)], &thumbnail),
          file);
    Handle candidate(thumbnail);
    if (!decodable(candidate.get())) {
      continue;
    }
    int side = longestSideOf(candidate.get());
    if (side >= longestSide && (!best || side < longestSideOf(best.get()))) {
      best = std::move(candidate);
    } else if (anySize == AnySize::yes && (!largest || side > longestSideOf(largest.get()))) {
      largest = std::move(candidate);
    }
  }
  return best ? std::move(best) : std::move(largest);
}

QImage decodeHeic(const FileLocation& file, int longestSide, int* ownLongestSide) {
  RegularFile still = openStill(file);
  // libheif reads the still through the descriptor it was checked by.
  heif::DescriptorInput input(still.fd.get(), still.status.st_size);
  Context context(heif_context_alloc());
  heif_context_set_maximum_image_size_limit(context.get(), kHeifSideLimit);
  check(heif_context_read_from_reader(context.get(), heif::DescriptorInput::reader(),
                                      input.userData(), nullptr),
        file);
  heif_image_handle* primaryHandle = nullptr;
  check(heif_context_get_primary_image_handle(context.get(), &primaryHandle), file);
  Handle primary(primaryHandle);
  if (ownLongestSide != nullptr) {
    *ownLongestSide = longestSideOf(primary.get());
  }
  Handle chosen;
  if (!decodable(primary.get())) {
    if (longestSide > 0) {
      chosen = fittingThumbnail(primary.get(), longestSide, AnySize::yes, file);
    }
    if (!chosen) {
      throwUnreadable(file, tooLarge(heif_image_handle_get_width(primary.get()),
                                     heif_image_handle_get_height(primary.get())));
    }
  } else if (longestSide > 0 && longestSideOf(primary.get()) > longestSide) {
    chosen = fittingThumbnail(primary.get(), longestSide, AnySize::no, file);
  }
  const heif_image_handle* source = chosen ? chosen.get() : primary.get();
  // A picture without alpha comes out opaque. Whole, it is decoded without the fourth byte, a
  // quarter less memory; to be scaled down, with it, since 32-bit pixels are made smaller several
  // times quicker (scaledToFit).
  bool alpha = heif_image_handle_has_alpha_channel(source) != 0;
  bool packed = !alpha && longestSide == 0;
  heif_image* decodedImage = nullptr;
  // The default options apply the file's rotation, mirroring and cropping.
  check(heif_decode_image(source, &decodedImage, heif_colorspace_RGB,
                          packed ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA,
                          nullptr),
        file);
  Image decoded(decodedImage);
  int stride = 0;
  const std::uint8_t* pixels =
      heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
  int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
  int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
  if (pixels == nullptr || width <= 0 || height <= 0) {
    throwUnreadable(file, "文件已损坏");
  }
  qsizetype decodedBytes = static_cast<qsizetype>(stride) * height;
  QImage::Format format = alpha    ? QImage::Format_RGBA8888
                          : packed ? QImage::Format_RGB888
                                   : QImage::Format_RGBX8888;
  // The image keeps libheif's pixels, and releases them when the last copy of it goes.
  QImage wrapped(
      pixels, width, height, stride, format,
      [](void* image) { heif_image_release(static_cast<heif_image*>(image)); }, decoded.get());
  if (wrapped.isNull()) {
    // Qt took nothing, so libheif's image is still ours to release.
    throwUnreadable(file, "文件已损坏");
  }
  decoded.release();
  if (longestSide <= 0 || std::max(width, height) <= 2 * longestSide) {
    return wrapped;
  }
  QImage result = scaledToFit(wrapped, longestSide);
  wrapped = QImage();
  if (decodedBytes >= kTrimAfterBytes) {
    // The full picture is gone; its pages go back to the system instead of staying resident.
    ::malloc_trim(0);
  }
  return result;
}

std::string reasonOf(QImageReader::ImageReaderError error) {
  switch (error) {
    case QImageReader::UnsupportedFormatError:
      return "不是 HEIC 或 JPEG 照片";
    case QImageReader::DeviceError:
      return systemReason(EIO);
    default:
      return "文件已损坏";
  }
}

QImage decodeWithQt(const FileLocation& file, int longestSide, int* ownLongestSide) {
  RegularFile still = openStill(file);
  QFile device;
  if (!device.open(still.fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    throwUnreadable(file, systemReason(EIO));
  }
  QImageReader reader(&device);
  reader.setAutoTransform(true);
  // The size from the header, before a single pixel is decoded.
  QSize size = reader.size();
  int longest = std::max(size.width(), size.height());
  if (ownLongestSide != nullptr) {
    *ownLongestSide = longest;
  }
  if (size.isValid() && tooManyPixels(size.width(), size.height())) {
    // libjpeg decodes an eighth of each side at an eighth of the cost; nothing larger is tried.
    QSize eighth((size.width() + 7) / 8, (size.height() + 7) / 8);
    if (longestSide <= 0 || tooManyPixels(eighth.width(), eighth.height())) {
      throwUnreadable(file, tooLarge(size.width(), size.height()));
    }
    reader.setScaledSize(eighth);
  } else if (longestSide > 0 && size.isValid() && longest > longestSide) {
    // Decoding at a fraction of the size is much quicker; the longest side stays the same
    // whatever way up the picture is turned.
    int factor = longest / longestSide;
    reader.setScaledSize(
        QSize(std::max(size.width() / factor, 1), std::max(size.height() / factor, 1)));
  }
  QImage image = reader.read();
  if (image.isNull()) {
    throwUnreadable(file, reasonOf(reader.error()));
  }
  return image;
}

}  // namespace

UnreadableStill::UnreadableStill(const FileLocation& file, std::string reason)
    : Error("无法读取照片" + inQuotes(file.native()) + "：" + reason),
      reason_(std::make_shared<const std::string>(std::move(reason))) {}

QImage decodeStill(const FileLocation& file, int longestSide, int* ownLongestSide) {
  std::string extension = pathExtension(file);
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension == "heic" ? decodeHeic(file, longestSide, ownLongestSide)
                             : decodeWithQt(file, longestSide, ownLongestSide);
}

}  // namespace pairwell::thumbnails
