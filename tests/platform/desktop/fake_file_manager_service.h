#pragma once

#include <QObject>
#include <QStringList>

namespace pairwell::testing {

// Stands for a file manager on a session bus: answers org.freedesktop.FileManager1.ShowItems and
// keeps the URIs of every call. Register it at /org/freedesktop/FileManager1 with its slots
// exported, and own the name org.freedesktop.FileManager1.
class FakeFileManagerService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QList<QStringList> shown;

 signals:
  void itemsShown(const QStringList& uris);

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown.append(uris);
    emit itemsShown(uris);
  }
};

}  // namespace pairwell::testing
