// The main function of test programs that need a QApplication: one per process, made before any
// test runs. Without a display setting the tests run offscreen. Movies play through Qt
// Multimedia's FFmpeg backend, as in the program, unless the environment names another.
#include <gmock/gmock.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The GStreamer backend crashes the process on machines without a GPU; the program never
  // uses it either (see runWindowedApp).
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  }
  QApplication application(argc, argv);
  // The windows keep their places with QSettings: each test process in a folder of its own, so
  // no test's windows open where another's were left, and never in the home folder.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  ::testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
