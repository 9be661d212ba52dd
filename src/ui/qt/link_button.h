#pragma once

#include "ui/qt/push_button.h"

namespace pairwell {

// A button that reads like a link: small underlined text in the palette's link colour, no bevel.
// It takes the keyboard focus like any button (Tab reaches it; Return, Enter and Space press it)
// and shows it the way the style shows a focused control, with a focus frame around the text.
class LinkButton : public PushButton {
  Q_OBJECT

 public:
  explicit LinkButton(const QString& text, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pairwell
