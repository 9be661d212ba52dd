#include "thumbnails/picture_scaling.h"

#include <libyuv/scale_argb.h>

#include <algorithm>

namespace pairwell::thumbnails {
namespace {

// Formats whose four bytes a pixel may each be averaged on their own: no alpha, or alpha that
// the colours are already multiplied by. The bytes' order does not matter to the average.
bool averagedByteByByte(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGBX8888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
      return true;
    default:
      return false;
  }
}

}  // namespace

QImage scaledToFit(const QImage& picture, int longestSide) {
  if (picture.isNull() || std::max(picture.width(), picture.height()) <= longestSide) {
    return picture;
  }
  QSize size = picture.size().scaled(longestSide, longestSide, Qt::KeepAspectRatio);
  size = size.expandedTo(QSize(1, 1));
  if (averagedByteByByte(picture.format())) {
    QImage scaled(size, picture.format());
    if (!scaled.isNull() &&
        libyuv::ARGBScale(picture.constBits(), static_cast<int>(picture.bytesPerLine()),
                          picture.width(), picture.height(), scaled.bits(),
                          static_cast<int>(scaled.bytesPerLine()), size.width(), size.height(),
                          libyuv::kFilterBox) == 0) {
      return scaled;
    }
  }
  return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace pairwell::thumbnails
