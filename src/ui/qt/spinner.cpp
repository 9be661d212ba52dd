/*
 * Draws twelve spokes that go round. A timer runs only between start and stop and advances step_,
 * and each repaint fades every spoke by how far it trails step_.
 */
#include "ui/qt/spinner.h"

#include <algorithm>

#include <QPainter>

namespace pairwell {

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
  setFixedSize(diameter, diameter);
  QSizePolicy policy = sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
  setVisible(false);
  // At 80 ms a step, the twelve steps make one turn every 0.96 seconds.
  timer_.setInterval(80);
  connect(&timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % 12;
    update();
  });
}

void Spinner::start() {
  timer_.start();
  show();
}

void Spinner::stop() {
  timer_.stop();
  hide();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const double radius = std::min(width(), height()) / 2.0;
  const QColor spoke = palette().color(QPalette::WindowText);
  // At the 16-pixel size the radius is 8, so the pen is 1.6 wide and each spoke runs from 3.6 to
  // 7.2 pixels out.
  QPen pen(spoke, std::max(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap);
  for (int i = 0; i < 12; ++i) {
    // The spoke at the current step is darkest; the ones behind it fade out.
    int age = (step_ - i + 12) % 12;
    QColor color = spoke;
    // Age 0 is fully opaque and age 11 keeps 1 − 11/13 ≈ 0.15, so no spoke vanishes; for example,
    // step_ 2 and i 5 give age 9 and alpha ≈ 0.31.
    color.setAlphaF(static_cast<float>(1.0 - age / 13.0));
    pen.setColor(color);
    painter.setPen(pen);
    painter.save();
    painter.rotate(i * 30.0);
    painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
    painter.restore();
  }
}

}  // namespace pairwell
