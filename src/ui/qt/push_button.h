#pragma once

#include <QPushButton>

namespace pairwell {

// A push button that Return and Enter press as well as Space when it has the keyboard focus, as
// buttons do outside of dialogs elsewhere on the desktop.
class PushButton : public QPushButton {
  Q_OBJECT

 public:
  explicit PushButton(const QString& text, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace pairwell
