#include "ui/qt/large_photo_view.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QFormLayout>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>

#include "base/error.h"
#include "thumbnails/still_decoding.h"
#include "ui/qt/broken_still_mark.h"

namespace pairwell {
namespace {

// What a key or a notch of the wheel zooms by.
constexpr double kZoomStep = 1.25;
// How far beyond 100% the picture zooms.
constexpr double kLargestZoom = 8;
// A notch of a wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

QString qt(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

}  // namespace

LargePhotoView::LargePhotoView(ThreadPool& workers, TaskQueue& mainQueue, QWidget* parent)
    : QWidget(parent),
      bar_(new QWidget(this)),
      taken_(new QLabel(bar_)),
      name_(new QLabel(bar_)),
      position_(new QLabel(bar_)),
      details_(new QScrollArea(this)),
      mainQueue_(mainQueue),
      tasks_(workers) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  grabGesture(Qt::PinchGesture);
  bar_->setObjectName(QStringLiteral("largeBar"));
  taken_->setObjectName(QStringLiteral("largeTaken"));
  name_->setObjectName(QStringLiteral("largeName"));
  position_->setObjectName(QStringLiteral("largePosition"));
  details_->setObjectName(QStringLiteral("largeDetails"));
  // Over the picture, which shows through them.
  for (QWidget* overlay : {static_cast<QWidget*>(bar_), static_cast<QWidget*>(details_)}) {
    QPalette dark = overlay->palette();
    dark.setColor(QPalette::Window, QColor(0, 0, 0, 190));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    overlay->setPalette(dark);
    overlay->setAutoFillBackground(true);
  }
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(12, 6, 12, 6);
  for (QLabel* label : {taken_, name_, position_}) {
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
  }
  taken_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  name_->setAlignment(Qt::AlignCenter);
  position_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* info = new QToolButton(bar_);
  info->setObjectName(QStringLiteral("detailsButton"));
  info->setText(QString::fromUtf8("信息"));
  info->setToolTip(QString::fromUtf8("显示或隐藏信息（I）"));
  // The keys stay with the view.
  info->setFocusPolicy(Qt::NoFocus);
  connect(info, &QToolButton::clicked, this, &LargePhotoView::detailsRequested);
  row->addWidget(info);
  // A panel taller than the view scrolls.
  details_->setFrameShape(QFrame::NoFrame);
  details_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  details_->setWidgetResizable(true);
  auto* lines = new QWidget;
  lines->setAutoFillBackground(false);
  details_->viewport()->setAutoFillBackground(false);
  details_->setWidget(lines);
  auto* form = new QFormLayout(lines);
  form->setContentsMargins(16, 16, 16, 16);
  // Each value under its label, with the panel's whole width to wrap in: a date or an
  // identifier has no spaces to break at.
  form->setRowWrapPolicy(QFormLayout::WrapAllRows);
  form->setVerticalSpacing(4);
  details_->hide();
}

void LargePhotoView::showPhoto(const QByteArray& photo, const QImage& standIn,
                               const LargeCaption& caption) {
  caption_ = caption;
  taken_->setText(qt(caption.taken));
  name_->setText(qt(caption.name));
  position_->setText(qt(caption.position));
  if (photo == photo_ && full_) {
    // Its place among the others changed; what shows stays.
    return;
  }
  photo_ = photo;
  still_ = standIn;
  frame_ = QImage();
  failure_.clear();
  full_ = false;
  wholeAsked_ = false;
  ownLongestSide_ = 0;
  zoom_ = 1;
  centre_ = {0.5, 0.5};
  dragFrom_.reset();
  showOverlays();
  update();
  // Decoded no larger than the screen can show: a still of a hundred megapixels would take 400 MB
  // whole, and stay with the view. Zoomed in beyond that, it is decoded whole (wholeWanted).
  QSize screenSize = screen()->size() * screen()->devicePixelRatio();
  decode(std::max(screenSize.width(), screenSize.height()));
}

void LargePhotoView::decode(int longestSide) {
  QByteArray photo = photo_;
  tasks_.runThen(
      mainQueue_,
      [photo, longestSide]() {
        try {
          int ownLongestSide = 0;
          QImage still = thumbnails::decodeStill(FileLocation(photo.toStdString()), longestSide,
                                                 &ownLongestSide);
          return Decoded{still, {}, ownLongestSide};
        } catch (const thumbnails::UnreadableStill& unreadable) {
          return Decoded{{}, QString::fromStdString(unreadable.reason()), 0};
        } catch (const std::exception& error) {
          // Out of memory for this one picture: the stand-in stays, and says why.
          return Decoded{{}, QString::fromStdString(localizedDescription(error)), 0};
        }
      },
      [this, photo](const Decoded& result) { decoded(photo, result); },
      // Reading a still may be cut off with the program.
      ThreadPool::AtExit::mayAbandon);
}

void LargePhotoView::wholeWanted() {
  if (!full_ || wholeAsked_ || still_.isNull() ||
      std::max(still_.width(), still_.height()) >= ownLongestSide_) {
    return;
  }
  // More of the still's own pixels would show than were decoded for the screen.
  if (fittedSize().width() * zoom_ * devicePixelRatioF() > still_.width()) {
    wholeAsked_ = true;
    decode(0);
  }
}

double LargePhotoView::actualSize() const {
  QSizeF fitted = fittedSize();
  int decodedLongest = std::max(still_.width(), still_.height());
  if (fitted.isEmpty() || decodedLongest <= 0) {
    return 1;
  }
  // The still's own width: what was decoded, at the scale of the still itself.
  double ownWidth = still_.width() * std::max(ownLongestSide_, decodedLongest) /
                    static_cast<double>(decodedLongest);
  return ownWidth / devicePixelRatioF() / fitted.width();
}

void LargePhotoView::decoded(const QByteArray& photo, const Decoded& result) {
  // A still decoded for a photo shown before is not wanted any more.
  if (photo != photo_) {
    return;
  }
  if (result.still.isNull()) {
    // The stand-in stays, if there is one, with why nothing better comes; a still shown already
    // stays as it is when it cannot be decoded whole.
    if (!full_) {
      failure_ = result.failure;
    }
  } else {
    still_ = result.still;
    ownLongestSide_ = result.ownLongestSide;
    full_ = true;
    wholeWanted();
  }
  update();
}

void LargePhotoView::showFrame(const QImage& frame) {
  frame_ = frame;
  // Nothing but the movie while it is watched.
  if (frame.isNull()) {
    showOverlays();
  } else {
    bar_->hide();
    details_->hide();
  }
  update();
}

void LargePhotoView::showOverlays() {
  if (!frame_.isNull()) {
    return;
  }
  bar_->show();
  details_->setVisible(detailsWanted_);
  placeBar();
}

bool LargePhotoView::showsBar() const {
  return bar_->isVisibleTo(this);
}

void LargePhotoView::showDetails(const std::optional<std::vector<DetailLine>>& lines) {
  detailsWanted_ = lines.has_value();
  auto* form = static_cast<QFormLayout*>(details_->widget()->layout());
  while (form->rowCount() > 0) {
    form->removeRow(0);
  }
  if (lines) {
    for (const DetailLine& line : *lines) {
      auto* label = new QLabel(QString::fromStdString(line.label));
      // The labels quieter than what they label.
      QPalette quiet = label->palette();
      quiet.setColor(QPalette::WindowText, QColor(170, 170, 170));
      label->setPalette(quiet);
      auto* value = new QLabel(QString::fromStdString(line.value));
      value->setTextFormat(Qt::PlainText);
      value->setWordWrap(true);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      value->setObjectName(QString::fromStdString(line.label));
      form->addRow(label, value);
    }
  }
  showOverlays();
}

bool LargePhotoView::showsDetails() const {
  return details_->isVisibleTo(this);
}

QSizeF LargePhotoView::fittedSize() const {
  return QSizeF(picture().size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
}

QRectF LargePhotoView::pictureRect() const {
  QSizeF shown = fittedSize() * zoom_;
  QPointF middle(width() / 2.0, height() / 2.0);
  return {middle - QPointF(centre_.x() * shown.width(), centre_.y() * shown.height()), shown};
}

void LargePhotoView::keepInView() {
  QSizeF shown = fittedSize() * zoom_;
  auto keep = [](double centre, double shownLength, double viewLength) {
    if (shownLength <= viewLength) {
      return 0.5;
    }
    double half = viewLength / 2 / shownLength;
    return std::clamp(centre, half, 1 - half);
  };
  centre_ = {keep(centre_.x(), shown.width(), width()),
             keep(centre_.y(), shown.height(), height())};
}

void LargePhotoView::zoomBy(double factor, QPointF at) {
  QSizeF fitted = fittedSize();
  if (fitted.isEmpty()) {
    return;
  }
  QRectF before = pictureRect();
  QPointF point((at.x() - before.left()) / before.width(),
                (at.y() - before.top()) / before.height());
  zoom_ = std::clamp(zoom_ * factor, 1.0, std::max(1.0, kLargestZoom * actualSize()));
  // The point that was under `at` stays there.
  QSizeF shown = fitted * zoom_;
  QPointF topLeft = at - QPointF(point.x() * shown.width(), point.y() * shown.height());
  centre_ = {(width() / 2.0 - topLeft.x()) / shown.width(),
             (height() / 2.0 - topLeft.y()) / shown.height()};
  keepInView();
  update();
  wholeWanted();
}

void LargePhotoView::toggleFitAndActualSize(QPointF at) {
  QSizeF fitted = fittedSize();
  if (fitted.isEmpty()) {
    return;
  }
  if (zoom_ > 1) {
    zoom_ = 1;
    centre_ = {0.5, 0.5};
    update();
    return;
  }
  zoomBy(actualSize() / zoom_, at);
}

void LargePhotoView::toggleFullScreen() {
  QWidget* top = window();
  top->setWindowState(top->windowState() ^ Qt::WindowFullScreen);
}

void LargePhotoView::placeBar() {
  int barHeight = bar_->sizeHint().height();
  bar_->setGeometry(0, height() - barHeight, width(), barHeight);
  // The panel down the right edge, above the bar; a third of a narrow view.
  int panelWidth = std::min(320, std::max(200, width() / 3));
  details_->setGeometry(width() - panelWidth, 0, panelWidth, height() - barHeight);
}

void LargePhotoView::resizeEvent(QResizeEvent*) {
  placeBar();
  keepInView();
}

bool LargePhotoView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    // A touchpad's pinch, as the platform tells it.
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      zoomBy(1 + gesture->value(), gesture->position());
      return true;
    }
    if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
      toggleFitAndActualSize(gesture->position());
      return true;
    }
  } else if (event->type() == QEvent::Gesture) {
    // A pinch on a touch screen.
    auto* gestures = static_cast<QGestureEvent*>(event);
    if (auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture))) {
      if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
      }
      return true;
    }
  }
  return QWidget::event(event);
}

void LargePhotoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(24, 24, 24));
  if (!picture().isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), picture());
  } else if (!failure_.isEmpty()) {
    // The mark a little above the middle, why under it.
    constexpr int kMargin = 8;
    QFontMetrics metrics(font());
    int side = std::max(std::min(width(), height()) / 6, 16);
    QRect mark(0, 0, side, side);
    mark.moveCenter(rect().center() - QPoint(0, side / 2));
    drawBrokenStillMark(painter, mark, *style(), side);
    painter.setPen(QColor(230, 230, 230));
    QRect why(kMargin, mark.bottom() + kMargin, width() - 2 * kMargin, 3 * metrics.height());
    painter.drawText(why, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     cannotShowStill(failure_));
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
  QPointF middle(width() / 2.0, height() / 2.0);
  switch (event->key()) {
    case Qt::Key_Left:
      emit neighbourRequested(-1);
      return;
    case Qt::Key_Right:
      emit neighbourRequested(1);
      return;
    case Qt::Key_Escape:
      if (window()->isFullScreen()) {
        toggleFullScreen();
      } else {
        emit backRequested();
      }
      return;
    case Qt::Key_F11:
      toggleFullScreen();
      return;
    case Qt::Key_Space:
      emit playRequested();
      return;
    case Qt::Key_Delete:
      emit trashRequested();
      return;
    case Qt::Key_I:
      emit detailsRequested();
      return;
    // Ctrl+plus is Ctrl+= on most keyboards.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoomBy(kZoomStep, middle);
      return;
    case Qt::Key_Minus:
      zoomBy(1 / kZoomStep, middle);
      return;
    case Qt::Key_0:
      if (event->modifiers() & Qt::ControlModifier) {
        zoomBy(1 / zoom_, middle);
        return;
      }
      break;
    default:
      break;
  }
  QWidget::keyPressEvent(event);
}

void LargePhotoView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  if (zoom_ > 1) {
    // Zoomed in, the mouse moves the picture rather than playing the movie.
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
  } else if (!held_) {
    held_ = true;
    emit holdStarted();
  }
}

void LargePhotoView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_) {
    return;
  }
  QSizeF shown = fittedSize() * zoom_;
  QPointF moved = event->position() - *dragFrom_;
  dragFrom_ = event->position();
  centre_ -= QPointF(moved.x() / shown.width(), moved.y() / shown.height());
  keepInView();
  update();
}

void LargePhotoView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  if (dragFrom_) {
    dragFrom_.reset();
    unsetCursor();
  } else if (held_) {
    held_ = false;
    emit holdEnded();
  }
}

void LargePhotoView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Not a second press: the first one's hold has ended already.
  if (event->button() == Qt::LeftButton) {
    toggleFitAndActualSize(event->position());
  }
}

void LargePhotoView::wheelEvent(QWheelEvent* event) {
  int turned = event->angleDelta().y();
  if (event->modifiers() & Qt::ControlModifier) {
    zoomBy(std::pow(kZoomStep, static_cast<double>(turned) / kWheelNotch), event->position());
    return;
  }
  // A notch, or the same turned a little at a time on a touchpad, is a step; down is the next.
  wheelTurned_ += turned;
  if (std::abs(wheelTurned_) >= kWheelNotch) {
    int step = wheelTurned_ < 0 ? 1 : -1;
    wheelTurned_ = 0;
    emit neighbourRequested(step);
  }
}

}  // namespace pairwell
