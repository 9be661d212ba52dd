/*
 * Words and a warning icon shown in place of a still that cannot be decoded.
 */
#include "ui/qt/broken_still_mark.h"

#include <algorithm>

#include <QIcon>

namespace pairwell {

QString cannotShowStill(const QString& reason) {
  return QStringLiteral("无法读取这张照片：") + reason;
}

void drawBrokenStillMark(QPainter& painter, const QRect& area, const QStyle& style, int side) {
  // Clamped so the square mark fits inside the area in both directions.
  side = std::min({side, area.width(), area.height()});
  QIcon warning = style.standardIcon(QStyle::SP_MessageBoxWarning);
  QRect mark(0, 0, side, side);
  mark.moveCenter(area.center());
  warning.paint(&painter, mark);
}

}  // namespace pairwell
