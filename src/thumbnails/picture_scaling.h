#pragma once

#include <QImage>

namespace pairwell::thumbnails {

// `picture` made smaller to fit a square of `longestSide` pixels, keeping its proportions, each
// new pixel the average of those it covers; `picture` itself when it fits already. An opaque or
// premultiplied 32-bit picture is averaged by libyuv's box filter, several times quicker than
// Qt's; any other by Qt's smooth scaling.
QImage scaledToFit(const QImage& picture, int longestSide);

}  // namespace pairwell::thumbnails
