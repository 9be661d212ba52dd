#pragma once

#include <QWidget>

class QToolButton;

namespace pairwell {

// The window's own title bar, for a window without a frame from the desktop (on a Wayland
// compositor that leaves framing to its clients, where Qt's frame would offer a maximise button on
// the fixed-size window): the icon, the centred title, and the minimise and close buttons, nothing
// else. Dragging it moves the window. Its buttons take no keyboard focus.
class TitleBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int height = 32;

  // Shows the title and icon of `window`, which it minimises, closes and moves.
  explicit TitleBar(QWidget& window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QWidget& window_;
};

}  // namespace pairwell
