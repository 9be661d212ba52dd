/*
 * Presses the button on a plain, non-repeating Return or Enter, and hands every other key to
 * QPushButton.
 */
#include "ui/qt/push_button.h"

#include <QKeyEvent>

namespace pairwell {

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void PushButton::keyPressEvent(QKeyEvent* event) {
  bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries the keypad modifier.
  bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  // Held keys and modified ones such as Ctrl+Return fall through, so they press nothing here.
  if (enter && plain && !event->isAutoRepeat()) {
    animateClick();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace pairwell
