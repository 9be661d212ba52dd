#include "thumbnails/still_decoding.h"

#include <libheif/heif.h>

#include <memory>
#include <vector>

#include <QFile>
#include <QImageReader>

#include "base/error.h"
#include "base/file_location.h"

namespace pairwell::thumbnails {
namespace {

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

[[noreturn]] void throwUnreadable(const FileLocation& file, const std::string& why) {
  throw Error("无法读取照片" + inQuotes(file.native()) + "：" + why);
}

void check(const heif_error& error, const FileLocation& file) {
  if (error.code != heif_error_Ok) {
    throwUnreadable(file, error.message != nullptr ? error.message : "HEIF 解码失败");
  }
}

int longestSideOf(const heif_image_handle* handle) {
  return std::max(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The smallest embedded thumbnail whose longest side reaches `longestSide`, if any.
Handle fittingThumbnail(const heif_image_handle* primary, int longestSide,
                        const FileLocation& file) {
  int count = heif_image_handle_get_number_of_thumbnails(primary);
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
  count = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  Handle best;
  for (int i = 0; i < count; ++i) {
    heif_image_handle* thumbnail = nullptr;
    check(heif_image_handle_get_thumbnail(primary, ids[static_cast<std::size_t>(i)], &thumbnail),
          file);
    Handle candidate(thumbnail);
    int side = longestSideOf(candidate.get());
    if (side >= longestSide && (!best || side < longestSideOf(best.get()))) {
      best = std::move(candidate);
    }
  }
  return best;
}

QImage decodeHeic(const FileLocation& file, int longestSide) {
  Context context(heif_context_alloc());
  check(heif_context_read_from_file(context.get(), file.c_str(), nullptr), file);
  heif_image_handle* primaryHandle = nullptr;
  check(heif_context_get_primary_image_handle(context.get(), &primaryHandle), file);
  Handle primary(primaryHandle);
  Handle chosen;
  if (longestSide > 0 && longestSideOf(primary.get()) > longestSide) {
    chosen = fittingThumbnail(primary.get(), longestSide, file);
  }
  heif_image* decodedImage = nullptr;
  // The default options apply the file's rotation, mirroring and cropping.
  check(heif_decode_image(chosen ? chosen.get() : primary.get(), &decodedImage, heif_colorspace_RGB,
                          heif_chroma_interleaved_RGBA, nullptr),
        file);
  Image decoded(decodedImage);
  int stride = 0;
  const std::uint8_t* pixels =
      heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
  int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
  int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
  if (pixels == nullptr || width <= 0 || height <= 0) {
    throwUnreadable(file, "HEIF 解码失败");
  }
  QImage wrapped(pixels, width, height, stride, QImage::Format_RGBA8888);
  if (longestSide > 0 && std::max(width, height) > 2 * longestSide) {
    return wrapped.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // The pixels belong to libheif's image, which goes now: a deep copy (converting to the same
  // format would share them).
  return wrapped.copy();
}

QImage decodeWithQt(const FileLocation& file, int longestSide) {
  QImageReader reader(QFile::decodeName(QByteArray::fromStdString(file.native())));
  reader.setAutoTransform(true);
  QSize size = reader.size();
  // Decoding at a fraction of the size is much quicker; the longest side stays the same whatever
  // way up the picture is turned.
  if (longestSide > 0 && size.isValid() && std::max(size.width(), size.height()) > longestSide) {
    int factor = std::max(size.width(), size.height()) / longestSide;
    reader.setScaledSize(
        QSize(std::max(size.width() / factor, 1), std::max(size.height() / factor, 1)));
  }
  QImage image = reader.read();
  if (image.isNull()) {
    throwUnreadable(file, reader.errorString().toStdString());
  }
  return image;
}

}  // namespace

QImage decodeStill(const FileLocation& file, int longestSide) {
  std::string extension = pathExtension(file);
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension == "heic" ? decodeHeic(file, longestSide) : decodeWithQt(file, longestSide);
}

}  // namespace pairwell::thumbnails
