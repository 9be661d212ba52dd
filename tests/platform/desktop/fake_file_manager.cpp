// A file manager for the window's end-to-end test: owns org.freedesktop.FileManager1 on the
// session bus and prints the URIs of every ShowItems call to standard output, one a line, then
// an empty line. Prints "ready" once it owns the name; runs until it is killed.
#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>

#include "platform/desktop/fake_file_manager_service.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  pairwell::testing::FakeFileManagerService service;
  QObject::connect(&service, &pairwell::testing::FakeFileManagerService::itemsShown,
                   [](const QStringList& uris) {
                     for (const QString& uri : uris) {
                       std::printf("%s\n", uri.toUtf8().constData());
                     }
                     std::printf("\n");
                     std::fflush(stdout);
                   });
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
    std::fprintf(stderr, "cannot own org.freedesktop.FileManager1\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return application.exec();
}
