/*
 * Builds test pictures and writes them as HEIC through libheif or as JPEG through Qt. For HEIC,
 * each picture is copied into a libheif image as interleaved 8-bit RGB, encoded as HEVC with an
 * optional thumbnail, and the context is then written out. JPEG files get an Exif segment spliced
 * in by hand after Qt has saved them.
 */
#include "support/still_writer.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <fstream>

#include <QBuffer>
#include <QPainter>

namespace pairwell::testing {
namespace {

heif_image* heifImageOf(const QImage& picture) {
  // RGB888 gives exactly three bytes per pixel, which the row copy below relies on.
  QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  heif_image* image = nullptr;
  heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                    &image);
  heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < rgb.height(); ++y) {
    // Rows go one at a time because libheif's stride and the QImage's line length may differ; only
    // width × 3 bytes of each line carry pixels.
    std::memcpy(plane + static_cast<std::ptrdiff_t>(y) * stride, rgb.constScanLine(y),
                static_cast<std::size_t>(rgb.width()) * 3);
  }
  return image;
}

}  // namespace

QImage markedPicture(int width, int height, QColor colour) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(colour);
  QPainter painter(&picture);
  // Only the top-left quarter goes black: for 8 × 6 that is the 4 × 3 rectangle at 0,0.
  painter.fillRect(0, 0, width / 2, height / 2, Qt::black);
  return picture;
}

void writeHeic(const std::filesystem::path& file, const HeicContents& contents) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code,
            heif_error_Ok);
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_encoding_options* options = heif_encoding_options_alloc();
  // The cast holds because libheif numbers heif_orientation 1 to 8 as Exif does.
  options->image_orientation = static_cast<heif_orientation>(contents.orientation);
  heif_image* primary = heifImageOf(contents.primary);
  heif_image_handle* handle = nullptr;
  ASSERT_EQ(heif_context_encode_image(context, primary, encoder, options, &handle).code,
            heif_error_Ok);
  if (contents.thumbnail) {
    heif_image* thumbnail = heifImageOf(*contents.thumbnail);
    heif_image_handle* thumbnailHandle = nullptr;
    // libheif scales the thumbnail to fit thumbnailSide and ties it to the primary image's handle.
    ASSERT_EQ(heif_context_encode_thumbnail(context, thumbnail, handle, encoder, options,
                                            contents.thumbnailSide, &thumbnailHandle)
                  .code,
              heif_error_Ok);
    heif_image_handle_release(thumbnailHandle);
    heif_image_release(thumbnail);
  }
  ASSERT_EQ(heif_context_write_to_file(context, file.c_str()).code, heif_error_Ok);
  heif_image_handle_release(handle);
  heif_image_release(primary);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_context_free(context);
}

void writeJpeg(const std::filesystem::path& file, const QImage& picture, int orientation) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "JPEG", 95));
  // An APP1 segment right after the start marker: "Exif", a big-endian TIFF header and one
  // directory entry, Orientation (0x0112), a SHORT.
  const char tiff[] = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                       0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<char>(orientation),
                       0,    0,    0, 0,  0, 0};
  // The Exif identifier is six bytes with two NULs, so its length is given rather than taken from
  // the literal.
  QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray(tiff, sizeof tiff);
  // The segment length counts its own two bytes but not the marker: with the 26-byte TIFF part, 6
  // + 26 + 2 = 34.
  int length = static_cast<int>(exif.size()) + 2;
  QByteArray segment = QByteArray("\xFF\xE1", 2);
  segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
  segment.append(exif);
  // Offset 2 is right after the two-byte start-of-image marker, ahead of every segment Qt wrote.
  jpeg.insert(2, segment);
  std::ofstream(file, std::ios::binary).write(jpeg.constData(), jpeg.size());
}

}  // namespace pairwell::testing
