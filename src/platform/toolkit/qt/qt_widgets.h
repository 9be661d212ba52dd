#pragma once

#include <QColor>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include "platform/toolkit/dragging.h"

// The Qt widgets behind the toolkit's views that Qt lacks as such.
namespace pairwell::toolkit::qt {

// A plain view: paints its layer (rounded corners, border, background) when it has one, and
// hands file drags to its drag destination.
class LayerWidget : public QWidget {
 public:
  LayerWidget();

  void setWantsLayer(bool wantsLayer);
  void setCornerRadius(double radius);
  void setBorderWidth(double width);
  void setBorderColor(const QColor& color);
  void setBackgroundColor(const QColor& color);
  // From now on drags that carry file URLs are offered to `destination`.
  void setDragDestination(DraggingDestination* destination);

  bool wantsLayer() const { return wantsLayer_; }
  double cornerRadius() const { return cornerRadius_; }
  double borderWidth() const { return borderWidth_; }
  QColor borderColor() const { return borderColor_; }
  QColor backgroundColor() const { return backgroundColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool wantsLayer_ = false;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  QColor borderColor_ = Qt::transparent;
  QColor backgroundColor_ = Qt::transparent;
  DraggingDestination* dragDestination_ = nullptr;
  DragOperation offered_ = DragOperation::none;
};

// A spinning progress indicator: twelve spokes going round while it animates.
class SpinnerWidget : public QWidget {
 public:
  SpinnerWidget();

  void setDiameter(int diameter);
  void setDisplayedWhenStopped(bool displayed);
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return timer_.isActive(); }
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateVisibility();

  QTimer timer_;
  int step_ = 0;
  int diameter_ = 32;
  bool displayedWhenStopped_ = true;
};

// A file dialog that can also confirm folders, for panels that choose both files and folders.
class OpenDialog : public QFileDialog {
 public:
  OpenDialog(bool canChooseFiles, bool canChooseDirectories);

  void accept() override;

 private:
  bool canChooseFiles_;
  bool canChooseDirectories_;
};

}  // namespace pairwell::toolkit::qt
