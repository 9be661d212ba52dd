#include "ui/qt/window_fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace pairwell {

void useFontsWithBoldChinese() {
  const QStringList installed = QFontDatabase::families();
  for (const char* family : {"Noto Sans CJK SC", "Source Han Sans SC", "Noto Sans SC"}) {
    QString name = QString::fromLatin1(family);
    if (!installed.contains(name) || !QFontDatabase::isSmoothlyScalable(name, "Bold")) {
      continue;
    }
    QFont font = QApplication::font();
    // The system font stays first for Latin text (by the family it resolves to: a generic name
    // such as "Sans Serif" would not be matched in a list); the Chinese family stands in for what
    // it lacks, ahead of whatever the system would pick (which may have no bold face).
    font.setFamilies({QFontInfo(font).family(), name});
    QApplication::setFont(font);
    return;
  }
}

}  // namespace pairwell
