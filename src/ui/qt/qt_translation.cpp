#include "ui/qt/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pairwell {

bool useChineseQtTexts() {
  // Qt's texts that follow the locale rather than its translations (the descriptions of file
  // types, dates, sizes) in Chinese too.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // The application holds it for as long as it lives.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace pairwell
