#include "ui/qt/window_placement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace pairwell {
namespace {

QString settingsKey(const QString& window, const QScreen& screen) {
  return QStringLiteral("windows/") + placementKey(window, screen);
}

// Whether the title bar of a window with frame `frame` shows on some screen, so the user can
// take hold of it.
bool onSomeScreen(const QRect& frame) {
  QRect titleBar(frame.topLeft(), QSize(frame.width(), std::min(frame.height(), 32)));
  const QList<QScreen*> screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
    QRect shown = screen->availableGeometry().intersected(titleBar);
    // Enough of it to drag: more than a sliver in a corner.
    return shown.width() >= std::min(titleBar.width(), 64) && shown.height() > 0;
  });
}

}  // namespace

QRect fittedWindow(const QRect& area, QSize preferred, QSize minimum) {
  QSize room = (area.size() - kFrameAllowance).expandedTo(QSize(1, 1));
  QSize size = preferred.boundedTo(room).expandedTo(minimum);
  // The frame is centred: its title bar above the window, its borders around.
  QSize frame = size + kFrameAllowance;
  int border = kFrameAllowance.width() / 2;
  QPoint frameAt(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                 area.y() + std::max(0, (area.height() - frame.height()) / 2));
  return {frameAt + QPoint(border, kFrameAllowance.height() - border), size};
}

QString placementKey(const QString& window, const QScreen& screen) {
  QSize size = screen.geometry().size();
  QString name = screen.name();
  // QSettings' keys take no slashes of their own.
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  return window + QLatin1Char('/') + name + QLatin1Char('@') + QString::number(size.width()) +
         QLatin1Char('x') + QString::number(size.height());
}

Remembered placeWindow(QWidget& window, const QString& name, QSize preferred) {
  QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    window.resize(preferred);
    return Remembered::no;
  }
  QSettings settings;
  QByteArray kept = settings.value(settingsKey(name, *screen)).toByteArray();
  if (!kept.isEmpty() && window.restoreGeometry(kept) && onSomeScreen(window.geometry())) {
    // Kept larger than the screen's free area is now (its panels grew): fitted, from that size.
    // (The frame of a window the user made as large as the area may reach past it a little.)
    QRect area = screen->availableGeometry();
    if (!window.isMaximized() &&
        (window.width() > area.width() || window.height() > area.height())) {
      window.setGeometry(fittedWindow(area, window.size(), window.minimumSize()));
    }
    return Remembered::yes;
  }
  window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
  window.setGeometry(fittedWindow(screen->availableGeometry(), preferred, window.minimumSize()));
  return Remembered::no;
}

void rememberPlacement(const QWidget& window, const QString& name) {
  QScreen* screen = window.screen();
  // A window never shown (the import window behind "照片" opened alone) was left nowhere.
  if (screen == nullptr || !window.isVisible()) {
    return;
  }
  QSettings settings;
  settings.setValue(settingsKey(name, *screen), window.saveGeometry());
}

}  // namespace pairwell
