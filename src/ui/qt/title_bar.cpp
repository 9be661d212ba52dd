/*
 * Builds a fixed-height bar for the window it belongs to: an icon and title read once at
 * construction, and two tool buttons wired straight to the window's showMinimized and close.
 * paintEvent fills a slightly darker band with a line along the bottom, and a left press hands
 * moving to the windowing system.
 */
#include "ui/qt/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace pairwell {
namespace {

QToolButton* titleButton(QStyle::StandardPixmap icon, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(parent->style()->standardIcon(icon, nullptr, parent));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  // Each button is 26 by 26, which leaves 3 pixels above and below in the 32-pixel bar.
  button->setFixedSize(TitleBar::height - 6, TitleBar::height - 6);
  return button;
}

}  // namespace

TitleBar::TitleBar(QWidget& window) : QWidget(&window), window_(window) {
  setFixedHeight(height);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("titleIcon"));
  icon->setPixmap(window.windowIcon().pixmap(20, 20));
  auto* title = new QLabel(window.windowTitle(), this);
  title->setObjectName(QStringLiteral("title"));
  // Plain text, so a title containing markup characters shows exactly as typed.
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignCenter);
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  QToolButton* minimise = titleButton(QStyle::SP_TitleBarMinButton, "minimiseButton", this);
  QToolButton* close = titleButton(QStyle::SP_TitleBarCloseButton, "closeButton", this);
  connect(minimise, &QToolButton::clicked, &window, &QWidget::showMinimized);
  connect(close, &QToolButton::clicked, &window, &QWidget::close);

  // The title centred on the window: as much room on the left as the buttons take on the right.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 4, 0);
  row->setSpacing(2);
  row->addWidget(icon);
  // 2 × 26 + 2 − 20 − 4 = 30 pixels: the two buttons and the gap between them, less the icon and
  // four pixels.
  row->addSpacing(2 * (height - 6) + 2 - 20 - 4);
  row->addWidget(title, 1);
  row->addWidget(minimise);
  row->addWidget(close);
}

void TitleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // darker(106) divides the window colour's value by 1.06, so the band is a shade darker than the
  // window.
  painter.fillRect(rect(), palette().color(QPalette::Window).darker(106));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(0, height - 1, width(), height - 1);
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
  // The compositor moves the window; a double click maximises nothing.
  if (event->button() == Qt::LeftButton && window_.windowHandle() != nullptr &&
      window_.windowHandle()->startSystemMove()) {
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace pairwell
