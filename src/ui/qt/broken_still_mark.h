#pragma once

#include <QPainter>
#include <QRect>
#include <QString>
#include <QStyle>

// How a still that cannot be decoded shows: a plain mark where its picture would be, and why.
namespace pairwell {

// What the user is told about such a still: "无法读取这张照片：" and `reason`.
QString cannotShowStill(const QString& reason);

// Draws the mark, `style`'s warning icon about `side` pixels large, in the middle of `area`.
void drawBrokenStillMark(QPainter& painter, const QRect& area, const QStyle& style, int side);

}  // namespace pairwell
