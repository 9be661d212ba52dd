#include "ui/qt/large_photo_view.h"

#include <optional>

#include <QKeyEvent>
#include <QPainter>

#include "base/error.h"
#include "thumbnails/still_decoding.h"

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
  full_ = false;
  update();
  tasks_.runThen(
      mainQueue_,
      [photo]() -> std::optional<QImage> {
        try {
          return thumbnails::decodeStill(FileLocation(photo.toStdString()), 0);
        } catch (const Error&) {
          // The stand-in stays: the grid showed no more than that either.
          return std::nullopt;
        }
      },
      [this, photo](const std::optional<QImage>& still) {
        if (still) {
          decoded(photo, *still);
        }
      });
}

void LargePhotoView::decoded(const QByteArray& photo, const QImage& still) {
  // A still decoded for a photo shown before is not wanted any more.
  if (photo != photo_) {
    return;
  }
  still_ = still;
  full_ = true;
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
  if (captionHeight > 0) {
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(rect().adjusted(0, height() - captionHeight, 0, 0), Qt::AlignCenter, caption_);
  }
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
