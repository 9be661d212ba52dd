#pragma once

#include <QTimer>
#include <QWidget>

namespace pairwell {

// A small spinning progress indicator: twelve spokes going round while it turns, hidden while it
// is stopped. It keeps its place in a layout when hidden, so showing it moves nothing.
class Spinner : public QWidget {
  Q_OBJECT

 public:
  static constexpr int diameter = 16;

  explicit Spinner(QWidget* parent = nullptr);

  void start();
  void stop();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int step_ = 0;
};

}  // namespace pairwell
