#include "ui/qt/link_button.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

namespace pairwell {
namespace {

// Room between the text and the focus frame around it; little above and below, so the link fits
// under the status line inside the window's fixed height.
constexpr int sidePadding = 4;
constexpr int topPadding = 1;

}  // namespace

LinkButton::LinkButton(const QString& text, QWidget* parent) : PushButton(text, parent) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  QFont linkFont = font();
  linkFont.setPixelSize(12);
  linkFont.setUnderline(true);
  setFont(linkFont);
}

QSize LinkButton::sizeHint() const {
  QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
  return text + QSize(2 * sidePadding, 2 * topPadding);
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor colour = palette().color(QPalette::Link);
  if (isDown()) {
    colour = colour.darker(130);
  }
  painter.setPen(colour);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
  if (hasFocus()) {
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
  }
}

}  // namespace pairwell
