#pragma once

namespace pairwell {

// Qt's own texts (the file dialog's labels, columns and buttons, the standard buttons, the
// context menus) in Simplified Chinese like the program's own, whatever the locale, from Qt's
// translations (qtbase_zh_CN in Qt's translations folder); and Qt's default locale Chinese, for
// the descriptions of file types, dates and numbers. Without the translations Qt's texts stay
// English; false then. Call once, after the application object is made.
bool useChineseQtTexts();

}  // namespace pairwell
