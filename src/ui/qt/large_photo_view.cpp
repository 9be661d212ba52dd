#include "ui/qt/large_photo_view.h"

#include <algorithm>
#include <optional>

#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "base/error.h"
#include "thumbnails/still_decoding.h"
#include "ui/qt/broken_still_mark.h"

namespace pairwell {
namespace {

// Around the caption under the picture.
constexpr int kCaptionMargin = 8;

}  // namespace

LargePhotoView::LargePhotoView(ThreadPool& workers, TaskQueue& mainQueue, QWidget* parent)
    : QWidget(parent), mainQueue_(mainQueue), tasks_(workers) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LargePhotoView::showPhoto(const QByteArray& photo, const QImage& standIn,
                               const QString& caption) {
  photo_ = photo;
  caption_ = caption;
  still_ = standIn;
  frame_ = QImage();
  failure_.clear();
  full_ = false;
  update();
  // Decoded no larger than the screen can show: a still of a hundred megapixels would take 400 MB
  // whole, and stay with the view.
  QSize screenSize = screen()->size() * screen()->devicePixelRatio();
  int longestSide = std::max(screenSize.width(), screenSize.height());
  tasks_.runThen(
      mainQueue_,
      [photo, longestSide]() {
        try {
          return Decoded{thumbnails::decodeStill(FileLocation(photo.toStdString()), longestSide),
                         {}};
        } catch (const thumbnails::UnreadableStill& unreadable) {
          return Decoded{{}, QString::fromStdString(unreadable.reason())};
        } catch (const std::exception& error) {
          // Out of memory for this one picture: the stand-in stays, and says why.
          return Decoded{{}, QString::fromStdString(localizedDescription(error))};
        }
      },
      [this, photo](const Decoded& result) { decoded(photo, result); },
      // Reading a still may be cut off with the program.
      ThreadPool::AtExit::mayAbandon);
}

void LargePhotoView::decoded(const QByteArray& photo, const Decoded& result) {
  // A still decoded for a photo shown before is not wanted any more.
  if (photo != photo_) {
    return;
  }
  if (result.still.isNull()) {
    // The stand-in stays, if there is one, with why nothing better comes.
    failure_ = result.failure;
  } else {
    still_ = result.still;
    full_ = true;
  }
  update();
}

void LargePhotoView::showFrame(const QImage& frame) {
  frame_ = frame;
  update();
}

void LargePhotoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(24, 24, 24));
  // The caption takes a line of its own at the bottom; the picture fits above it.
  QFontMetrics metrics(font());
  int captionHeight = caption_.isEmpty() ? 0 : metrics.height() + 2 * kCaptionMargin;
  QRect pictureArea = rect().adjusted(0, 0, 0, -captionHeight);
  const QImage& picture = frame_.isNull() ? still_ : frame_;
  if (!picture.isNull()) {
    QSize fitted = picture.size().scaled(pictureArea.size(), Qt::KeepAspectRatio);
    QRect target(QPoint((pictureArea.width() - fitted.width()) / 2,
                        (pictureArea.height() - fitted.height()) / 2),
                 fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
  }
  if (picture.isNull() && !failure_.isEmpty()) {
    // The mark a little above the middle, why under it.
    int side = std::max(std::min(pictureArea.width(), pictureArea.height()) / 6, 16);
    QRect mark(0, 0, side, side);
    mark.moveCenter(pictureArea.center() - QPoint(0, side / 2));
    drawBrokenStillMark(painter, mark, *style(), side);
    painter.setPen(QColor(230, 230, 230));
    QRect why(pictureArea.left() + kCaptionMargin, mark.bottom() + kCaptionMargin,
              pictureArea.width() - 2 * kCaptionMargin, 3 * metrics.height());
    painter.drawText(why, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     cannotShowStill(failure_));
  }
  if (captionHeight > 0) {
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(rect().adjusted(0, height() - captionHeight, 0, 0), Qt::AlignCenter, caption_);
  }
}

void LargePhotoView::hideEvent(QHideEvent* event) {
  // Hidden for the grid, not with its minimised window: a still of the screen's size is many
  // megabytes, and the next photo shown brings its own. A decode still on its way is dropped.
  if (!event->spontaneous()) {
    photo_.clear();
    still_ = QImage();
    frame_ = QImage();
    failure_.clear();
    full_ = false;
  }
  QWidget::hideEvent(event);
}

void LargePhotoView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      emit neighbourRequested(-1);
      return;
    case Qt::Key_Right:
      emit neighbourRequested(1);
      return;
    case Qt::Key_Escape:
      emit backRequested();
      return;
    case Qt::Key_Space:
      emit playRequested();
      return;
    case Qt::Key_Delete:
      emit trashRequested();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void LargePhotoView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !held_) {
    held_ = true;
    emit holdStarted();
  }
}

void LargePhotoView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && held_) {
    held_ = false;
    emit holdEnded();
  }
}

}  // namespace pairwell
