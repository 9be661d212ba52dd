#include "ui/qt/app_icon.h"

namespace pairwell {

QIcon appIcon() {
  // The same picture that is installed into the icon theme, built into the program so the window
  // has it wherever it runs from.
  return QIcon(QStringLiteral(":/pairwell/pairwell.svg"));
}

}  // namespace pairwell
