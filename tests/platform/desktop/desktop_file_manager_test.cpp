// The desktop's file manager over a private session bus: with a file manager on it, without one,
// without a bus, and for a folder that is gone.
#include "platform/desktop/desktop_file_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

#include "platform/desktop/fake_file_manager_service.h"
#include "platform/desktop/private_session_bus.h"
#include "support/temporary_folder.h"

namespace pairwell::desktop {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test builds its own bus, two named connections to it, a fake file manager service and a
// temporary folder. Members are built in declaration order, so `bus` exists before the constructor
// body connects to it. The destructor body runs before any member is destroyed, so both
// connections close before the bus goes.
class FileManagerTest : public ::testing::Test {
 protected:
  FileManagerTest() {
    // An empty address means dbus-daemon did not start, and every connection below would fail.
    EXPECT_FALSE(bus.address().isEmpty()) << "dbus-daemon starts";
    // Qt keeps connections by name for the whole process, and connectToBus hands back an existing
    // connection of the same name. The counter gives each fixture fresh names, for example
    // "file-manager-test-2" and "file-manager-test-2-service".
    static int connections = 0;
    const QString name = QStringLiteral("file-manager-test-%1").arg(++connections);
    client = QDBusConnection::connectToBus(bus.address(), name);
    // The service gets a connection of its own, as a separate process would, so the client's calls
    // travel through the daemon to another bus client.
    serviceConnection = QDBusConnection::connectToBus(bus.address(), name + "-service");
  }
  ~FileManagerTest() override {
    // Disconnecting by name removes the entry from Qt's registry of named connections.
    QDBusConnection::disconnectFromBus(client.name());
    QDBusConnection::disconnectFromBus(serviceConnection.name());
  }

  // Puts the file manager on the bus, as a desktop with one has it.
  void startFileManager() {
    // The object is exported before the well-known name is taken. ExportAllSlots is what makes
    // ShowItems callable over the bus.
    ASSERT_TRUE(serviceConnection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                                 &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceConnection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  }

  // Shows `files` through `fileManager` and waits for its answer.
  std::optional<FilesShown> show(FileManager& fileManager, const std::vector<FileLocation>& files) {
    std::optional<FilesShown> answer;
    fileManager.showFiles(files, [&answer](FilesShown shown) { answer = shown; });
    // This catches an implementation that calls the callback synchronously from inside showFiles.
    EXPECT_FALSE(answer.has_value()) << "the answer comes after the call has returned";
    // qWaitFor keeps the event loop turning for up to 10000 ms, which lets D-Bus replies arrive.
    // On timeout, `answer` stays empty and the caller's comparison fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    return answer;
  }

  // A folder opener that notes what it was given and answers `answer`.
  DesktopFileManager::FolderOpener opener(FolderOpened answer) {
    // Captures `this` so that every call is recorded in `opened`. The fixed answer is captured by
    // value.
    return [this, answer](const FileLocation& folder) {
      opened.push_back(folder);
      return answer;
    };
  }

  testing::PrivateSessionBus bus;
  // These start with an empty name and are replaced in the constructor body.
  QDBusConnection client{QString()};
  QDBusConnection serviceConnection{QString()};
  testing::FakeFileManagerService service;
  testing::TemporaryFolder folder;
  std::vector<FileLocation> opened;
};

TEST_F(FileManagerTest, FileManagerOnTheBusShowsTheFilesSelected) {
  startFileManager();
  auto photo = folder.write("2026-12-17/IMG_0001.JPG", "photo");
  auto movie = folder.write("2026-12-17/IMG_0001.MOV", "movie");
  DesktopFileManager fileManager(client, opener(FolderOpened::yes));

  EXPECT_EQ(show(fileManager, {photo, movie}), FilesShown::yes);
  EXPECT_THAT(service.shown,
              ElementsAre(QStringList{QString::fromStdString("file://" + photo.native()),
                                      QString::fromStdString("file://" + movie.native())}));
  EXPECT_THAT(opened, IsEmpty()) << "the folder is not opened besides";
}

// No service owns the name here, so the private bus rejects the call at once. Only the first
// file's folder goes to the opener, and the opener's answer becomes the result.
TEST_F(FileManagerTest, WithoutAFileManagerTheFolderOfTheFirstFileIsOpenedInstead) {
  auto photo = folder.write("2026-12-17/IMG_0001.JPG", "photo");
  auto movie = folder.write("2026-12-17/IMG_0001.MOV", "movie");
  struct Row {
    const char* name;
    FolderOpened opens;
    FilesShown shown;
  };
  for (Row row : {Row{"opened", FolderOpened::yes, FilesShown::yes},
                  Row{"no application, or only this program", FolderOpened::no, FilesShown::no}}) {
    SCOPED_TRACE(row.name);
    // `opened` belongs to the fixture and would otherwise carry entries over from the previous
    // row.
    opened.clear();
    DesktopFileManager fileManager(client, opener(row.opens));
    EXPECT_EQ(show(fileManager, {photo, movie}), row.shown);
    EXPECT_THAT(opened, ElementsAre(folder / "2026-12-17"));
  }
}

TEST_F(FileManagerTest, WithoutABusTheFolderIsOpenedInstead) {
  auto photo = folder.write("IMG_0001.JPG", "photo");
  // Nothing listens on this socket path inside the temporary folder, so the connection fails.
  QDBusConnection nowhere = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=") + QString::fromStdString((folder / "no-bus").native()),
      QStringLiteral("file-manager-test-nowhere"));
  ASSERT_FALSE(nowhere.isConnected());
  DesktopFileManager fileManager(nowhere, opener(FolderOpened::yes));

  EXPECT_EQ(show(fileManager, {photo}), FilesShown::yes);
  // The folder of a single file written at the top level is the temporary folder itself.
  EXPECT_THAT(opened, ElementsAre(folder.path()));
  QDBusConnection::disconnectFromBus(nowhere.name());
}

TEST_F(FileManagerTest, FolderThatIsGoneIsOfferedToNoOne) {
  startFileManager();
  DesktopFileManager fileManager(client, opener(FolderOpened::yes));

  // The missing file and the empty list both answer no without reaching the service or the opener,
  // even though both are available.
  EXPECT_EQ(show(fileManager, {folder / "gone/IMG_0001.JPG"}), FilesShown::no);
  EXPECT_EQ(show(fileManager, {}), FilesShown::no);
  EXPECT_THAT(service.shown, IsEmpty());
  EXPECT_THAT(opened, IsEmpty());
}

}  // namespace
}  // namespace pairwell::desktop
