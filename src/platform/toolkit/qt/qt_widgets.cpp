/*
 * Implements the Qt widgets for toolkit views that Qt lacks: a plain view that paints a layer and
 * accepts file drops, a timer-driven spinner, and a file dialog that can confirm folders. Qt
 * delivers drag events to LayerWidget, which wraps the event's MIME data in a MimePasteboard and
 * asks its DraggingDestination what to do. The operation offered on enter is kept in offered_ and
 * reused for every move until a leave or a drop clears it. SpinnerWidget advances its step on each
 * timer tick and repaints, and its visibility follows whether the timer runs.
 */
#include "platform/toolkit/qt/qt_widgets.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace pairwell::toolkit::qt {
namespace {

// The pasteboard of a Qt drag: its URLs, file URLs as paths in the file system's encoding.
class MimePasteboard : public DraggingInfo, private Pasteboard {
 public:
  // The data is not owned and may be null. Each instance lives only inside one event handler, so
  // the event's data outlives it.
  explicit MimePasteboard(const QMimeData* data) : data_(data) {}

  const Pasteboard& draggingPasteboard() const override { return *this; }

 private:
  std::optional<std::vector<PasteboardObject>> readObjectsForClasses(
      const std::vector<PasteboardClass>& classes) const override {
    // There is an answer only when the url class is asked for. Otherwise, or when the drag has no
    // URLs, the result is no answer at all rather than an empty list.
    bool wantsURLs =
        std::find(classes.begin(), classes.end(), PasteboardClass::url) != classes.end();
    if (data_ == nullptr || !wantsURLs || !data_->hasUrls()) {
      return std::nullopt;
    }
    std::vector<PasteboardObject> objects;
    for (const QUrl& url : data_->urls()) {
      if (url.isLocalFile()) {
        // QFile::encodeName converts the path into the local 8-bit file-name encoding.
        objects.push_back(
            PasteboardObject{FileURL(QFile::encodeName(url.toLocalFile()).toStdString())});
      } else {
        // A URL that is not a local file still takes a slot, left empty, so the objects line up
        // one to one with the drag's URLs.
        objects.push_back(PasteboardObject{std::nullopt});
      }
    }
    return objects;
  }

  const QMimeData* data_;
};

// True when at least one URL in the drag is a local file. A drag of only remote URLs is refused
// before the destination is asked.
bool carriesFileURL(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) {
    return false;
  }
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

}  // namespace

LayerWidget::LayerWidget() {}

void LayerWidget::setWantsLayer(bool wantsLayer) {
  wantsLayer_ = wantsLayer;
  // update() schedules a repaint, so each layer setter takes effect at the next paint event.
  update();
}

void LayerWidget::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  update();
}

void LayerWidget::setBorderWidth(double width) {
  borderWidth_ = width;
  update();
}

void LayerWidget::setBorderColor(const QColor& color) {
  borderColor_ = color;
  update();
}

void LayerWidget::setBackgroundColor(const QColor& color) {
  backgroundColor_ = color;
  update();
}

void LayerWidget::setDragDestination(DraggingDestination* destination) {
  dragDestination_ = destination;
  // Qt delivers drag events to this widget only while drops are accepted, so a null destination
  // turns them off entirely.
  setAcceptDrops(destination != nullptr);
}

void LayerWidget::paintEvent(QPaintEvent*) {
  // Without a layer this handler draws nothing: no fill and no border.
  if (!wantsLayer_) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  painter.fillPath(outline, backgroundColor_);
  if (borderWidth_ > 0) {
    // Like a layer's border, the stroke lies inside the bounds.
    double inset = borderWidth_ / 2;
    QPainterPath border;
    // With a border width of 2 and a radius of 8, the inset is 1, the rectangle shrinks by 1 on
    // each side and the radius becomes 7. The 2-wide stroke, centred on that path, then covers the
    // outer 2 pixels. The radius is clamped at 0 once the inset exceeds it.
    border.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                          std::max(0.0, cornerRadius_ - inset),
                          std::max(0.0, cornerRadius_ - inset));
    painter.strokePath(border, QPen(borderColor_, borderWidth_));
  }
}

void LayerWidget::dragEnterEvent(QDragEnterEvent* event) {
  // The offer is cleared first, so a refused drag leaves no earlier offer behind for
  // dragMoveEvent.
  offered_ = DragOperation::none;
  if (dragDestination_ == nullptr || !carriesFileURL(event->mimeData())) {
    event->ignore();
    return;
  }
  MimePasteboard info(event->mimeData());
  offered_ = dragDestination_->draggingEntered(info);
  // Only a copy is accepted. Any other operation the destination returns refuses the drag.
  if (offered_ == DragOperation::copy) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void LayerWidget::dragMoveEvent(QDragMoveEvent* event) {
  // Moves reuse the answer given in dragEnterEvent without asking the destination again.
  if (offered_ == DragOperation::copy) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void LayerWidget::dragLeaveEvent(QDragLeaveEvent*) {
  offered_ = DragOperation::none;
  if (dragDestination_ != nullptr) {
    // The destination is told of the exit without any dragging info.
    dragDestination_->draggingExited(nullptr);
  }
}

void LayerWidget::dropEvent(QDropEvent* event) {
  // The drop does not test for file URLs again. performDragOperation decides, and its result
  // either accepts the drop as a copy or refuses it.
  offered_ = DragOperation::none;
  if (dragDestination_ == nullptr) {
    event->ignore();
    return;
  }
  MimePasteboard info(event->mimeData());
  if (dragDestination_->performDragOperation(info)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

SpinnerWidget::SpinnerWidget() {
  // Twelve steps of 80 ms make one full turn every 960 ms.
  timer_.setInterval(80);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % 12;
    update();
  });
}

void SpinnerWidget::setDiameter(int diameter) {
  diameter_ = diameter;
  // updateGeometry makes layouts read sizeHint again, which is a square of the new diameter.
  updateGeometry();
  update();
}

void SpinnerWidget::setDisplayedWhenStopped(bool displayed) {
  displayedWhenStopped_ = displayed;
  updateVisibility();
}

void SpinnerWidget::startAnimation() {
  timer_.start();
  updateVisibility();
}

void SpinnerWidget::stopAnimation() {
  timer_.stop();
  updateVisibility();
}

void SpinnerWidget::updateVisibility() {
  // A stopped spinner is hidden unless it is meant to be displayed when stopped.
  setVisible(isAnimating() || displayedWhenStopped_);
}

void SpinnerWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  // The spokes fit the smaller side, so a 40 by 30 widget gets a radius of 15.
  double radius = std::min(width(), height()) / 2.0;
  QColor spoke = palette().color(QPalette::WindowText);
  QPen pen(spoke, std::max(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap);
  for (int i = 0; i < 12; ++i) {
    // The spoke at the current step is darkest; the ones behind it fade out.
    int age = (step_ - i + 12) % 12;
    QColor color = spoke;
    // When stopped, every spoke is drawn at the same alpha of 0.35, with no trail.
    color.setAlphaF(static_cast<float>(isAnimating() ? 1.0 - age / 13.0 : 0.35));
    pen.setColor(color);
    painter.setPen(pen);
    painter.save();
    painter.rotate(i * 30.0);
    // Each spoke runs from 45% to 90% of the radius, turned 30 degrees more than the last.
    painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
    painter.restore();
  }
}

OpenDialog::OpenDialog(bool canChooseFiles, bool canChooseDirectories)
    : canChooseFiles_(canChooseFiles), canChooseDirectories_(canChooseDirectories) {}

void OpenDialog::accept() {
  // The stock dialog opens a selected folder instead of confirming it; confirm it when folders
  // may be chosen and everything selected is of a kind that may be chosen.
  if (canChooseDirectories_ && fileMode() != QFileDialog::Directory) {
    const QStringList files = selectedFiles();
    // An empty selection, a path that no longer exists, or a file when files may not be chosen
    // falls through to the stock handling.
    bool choosable =
        !files.isEmpty() && std::all_of(files.begin(), files.end(), [&](const QString& file) {
          QFileInfo info(file);
          return info.exists() && (info.isDir() ? canChooseDirectories_ : canChooseFiles_);
        });
    if (choosable) {
      // QDialog::accept closes the dialog with the current selection, skipping QFileDialog's own
      // step that would enter the folder.
      QDialog::accept();
      return;
    }
  }
  QFileDialog::accept();
}

}  // namespace pairwell::toolkit::qt
