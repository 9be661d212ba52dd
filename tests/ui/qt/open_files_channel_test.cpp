/*
 * Tests the single-window hand-over over a local socket. OpenFilesServer listens on a socket in a
 * temporary folder and emits openFilesRequested or libraryRequested, while handOverToRunningWindow
 * and claimWindowOrHandOver play a later start of the program sending it paths. The sender blocks
 * and the server needs the Qt event loop, so whileServing runs the sender on a thread of its own
 * while this thread pumps events. Further tests feed stale sockets, malformed bytes and a
 * connection from another user. ChannelPathTest checks which folder openFilesChannelPath picks
 * from the environment.
 */
#include "ui/qt/open_files_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>

#include "support/temporary_folder.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// A file-system socket at `path` that nobody listens on, as a window killed outright leaves.
void leaveStaleSocket(const std::string& path) {
  // Binding creates the socket file and closing leaves it on disk, so there is no listen and every
  // connection to it is refused.
  int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and one byte is held back, so sun_path stays terminated; a longer path
  // is cut short.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(descriptor);
}

class OpenFilesChannelTest : public ::testing::Test {
 protected:
  // The folder starts reachable only by this user; AnotherUsersProcessIsNotHeard opens it up on
  // purpose. Every request the server emits is recorded in arrival order.
  OpenFilesChannelTest() {
    ::chmod(folder.path().c_str(), 0700);
    QObject::connect(&server, &OpenFilesServer::openFilesRequested,
                     [this](const std::vector<std::string>& paths) { requests.push_back(paths); });
  }

  // Runs `work` on a thread of its own while this one serves the event loop.
  template <class Work>
  auto whileServing(Work work) {
    // std::launch::async forces a new thread, so the blocking sender never runs on this one, where
    // it would stall the server it is waiting for.
    auto result = std::async(std::launch::async, work);
    // Polls without waiting and gives the event loop up to 5 ms each turn.
    while (result.wait_for(0s) != std::future_status::ready) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // One last pass delivers what the server queued as the worker finished, so `requests` is
    // complete when the test reads it.
    QCoreApplication::processEvents();
    return result.get();
  }

  bool handOver(const std::vector<std::string>& paths) {
    return whileServing([&] { return handOverToRunningWindow(channel, paths, 2s); });
  }

  testing::TemporaryFolder folder;
  // The socket path lies inside the temporary folder, so every test gets a channel of its own.
  QString channel = QString::fromStdString((folder / "pairwell.socket").native());
  // Broken requests are given up on quickly here.
  OpenFilesServer server{200ms};
  std::vector<std::vector<std::string>> requests;
};

TEST_F(OpenFilesChannelTest, RequestsArriveWholeAsBytesInOrder) {
  ASSERT_TRUE(server.listen(channel));
  // Raw 0xff 0xfe bytes, a space and a newline, and multibyte characters: each must arrive byte
  // for byte, grouped per request and in order. An empty list is still a request.
  const std::vector<std::string> odd = {"/photos/\xff\xfe.zip", "/photos/a b\nc.JPG", "/照片/x"};
  EXPECT_TRUE(handOver(odd));
  EXPECT_TRUE(handOver({}));
  EXPECT_THAT(requests, ElementsAre(odd, std::vector<std::string>{}));
}

TEST_F(OpenFilesChannelTest, ALibraryRequestArrivesAsOneWithItsPhotos) {
  ASSERT_TRUE(server.listen(channel));
  std::vector<std::vector<std::string>> library;
  QObject::connect(
      &server, &OpenFilesServer::libraryRequested,
      [&library](const std::vector<std::string>& photos) { library.push_back(photos); });
  // A library request arrives only through libraryRequested and never shows up in `requests`; a
  // plain hand-over afterwards still works.
  EXPECT_TRUE(whileServing([&] {
    return handOverToRunningWindow(channel, {"/library/day/IMG_0001.HEIC"}, 2s,
                                   WindowRequest::showLibrary);
  }));
  EXPECT_TRUE(handOver({"/a.zip"}));
  EXPECT_THAT(library, ElementsAre(std::vector<std::string>{"/library/day/IMG_0001.HEIC"}));
  EXPECT_THAT(requests, ElementsAre(std::vector<std::string>{"/a.zip"}));
}

TEST_F(OpenFilesChannelTest, NoWindowMeansNoHandover) {
  // With no socket file at all and then with a stale one, the hand-over must report failure rather
  // than hang past its two seconds.
  EXPECT_FALSE(handOver({"/a.zip"})) << "no socket at all";
  leaveStaleSocket(channel.toStdString());
  EXPECT_FALSE(handOver({"/a.zip"})) << "a socket nobody listens on";

  // The next window replaces the stale socket.
  ASSERT_TRUE(server.listen(channel));
  // Listening succeeded over the stale file, and hand-overs reach the new window.
  EXPECT_TRUE(handOver({"/a.zip"}));
}

TEST_F(OpenFilesChannelTest, BrokenRequestsAreDroppedAndTheNextIsServed) {
  ASSERT_TRUE(server.listen(channel));
  // Three byte strings that are not valid requests. None may produce a request or any reply, and
  // the server must go on serving after each.
  for (const QByteArray& junk : {QByteArray("GET / HTTP/1.0\r\n\r\n"), QByteArray(3, '\x50'),
                                 QByteArray::fromHex("50574c31ffffffff")}) {
    SCOPED_TRACE(junk.toHex().toStdString());
    QByteArray reply = whileServing([&] {
      QLocalSocket socket;
      socket.connectToServer(channel);
      socket.waitForConnected(1000);
      socket.write(junk);
      socket.waitForBytesWritten(1000);
      // The window answers nothing; it drops the connection at once or after its deadline.
      socket.waitForDisconnected(2000);
      return socket.readAll();
    });
    EXPECT_TRUE(reply.isEmpty());
  }
  EXPECT_THAT(requests, IsEmpty());
  // After all the junk, a proper hand-over is still served.
  EXPECT_TRUE(handOver({"/a.zip"}));
}

TEST_F(OpenFilesChannelTest, FirstStartShowsTheWindowAndLaterOnesHandOver) {
  // The lock file sits beside the socket; whoever holds it is the window.
  QLockFile firstLock(channel + QStringLiteral(".lock"));
  EXPECT_EQ(claimWindowOrHandOver(firstLock, channel, {}), StartRole::showWindow);
  EXPECT_TRUE(firstLock.isLocked());

  // A window still starting up is waited for, but not for ever.
  QLockFile waiting(channel + QStringLiteral(".lock"));
  auto started = std::chrono::steady_clock::now();
  // While firstLock is held, a second claim waits the given 300 ms, then answers showWindow
  // without taking the lock.
  EXPECT_EQ(claimWindowOrHandOver(waiting, channel, {}, 300ms), StartRole::showWindow);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_FALSE(waiting.isLocked());

  ASSERT_TRUE(server.listen(channel));
  // The lock is still held and the server now listens, so a later start hands its path over
  // instead of showing a window.
  StartRole role = whileServing([&] {
    QLockFile later(channel + QStringLiteral(".lock"));
    return claimWindowOrHandOver(later, channel, {"/b.zip"});
  });
  EXPECT_EQ(role, StartRole::handedOver);
  EXPECT_THAT(requests, ElementsAre(std::vector<std::string>{"/b.zip"}));
}

TEST_F(OpenFilesChannelTest, AnotherUsersProcessIsNotHeard) {
  // Only root can switch a forked child to another user.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to run a process as another user";
  }
  // The folder is opened to 0755 and the socket to 0777, so file permissions do not stop the other
  // user and any refusal must come from the server itself.
  ASSERT_TRUE(server.listen(channel));
  // Let the other user reach the socket at all, so only the window's own check stands in the way.
  ::chmod(folder.path().c_str(), 0755);
  ::chmod(channel.toStdString().c_str(), 0777);
  QByteArray request;
  QDataStream out(&request, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  // Built before the fork, so the child only has to send it.
  out << quint32(0x50574c31) << quint32(1) << QByteArray("/etc/shadow");
  const std::string path = channel.toStdString();

  pid_t child = ::fork();
  if (child == 0) {
    // The child drops to another group and user id before connecting; exit codes 3 and 4 mark
    // which setup step failed, so the parent's check shows it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(3);
    }
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(4);
    }
    // The window may have dropped the connection already: no SIGPIPE for writing to it.
    [[maybe_unused]] ssize_t sent =
        ::send(descriptor, request.constData(), request.size(), MSG_NOSIGNAL);
    char reply = 0;
    // Dropped unheard: the connection ends without the window's answer.
    bool answered = ::read(descriptor, &reply, 1) == 1 && reply == 'K';
    ::_exit(answered ? 1 : 0);
  }
  int status = 0;
  // waitpid blocks, so it runs off this thread while the event loop serves the child's connection.
  whileServing([&] { return ::waitpid(child, &status, 0); });
  ASSERT_TRUE(WIFEXITED(status));
  // Status 0 means the child connected and got no answer; the server must also have emitted no
  // request.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_THAT(requests, IsEmpty());
}

class ChannelPathTest : public ::testing::Test {
 protected:
  // Saves the four variables the path depends on; the destructor restores them, and a null value
  // from qgetenv means the variable was unset, so it is unset again rather than set empty.
  ChannelPathTest() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "DISPLAY", "WAYLAND_DISPLAY"}) {
      saved.emplace_back(name, qgetenv(name));
    }
  }
  ~ChannelPathTest() override {
    for (const auto& [name, value] : saved) {
      if (value.isNull()) {
        qunsetenv(name);
      } else {
        qputenv(name, value);
      }
    }
  }

  testing::TemporaryFolder folder;
  std::vector<std::pair<const char*, QByteArray>> saved;
};

TEST_F(ChannelPathTest, LivesWhereOnlyThisUserCanReach) {
  auto runtime = folder.makeFolder("runtime");
  auto open = folder.makeFolder("open");
  auto temporary = folder.makeFolder("tmp");
  auto taken = folder.makeFolder("taken");
  ::chmod(runtime.c_str(), 0700);
  ::chmod(open.c_str(), 0755);
  // The per-user folder name, for example "/pairwell-1000" for user id 1000.
  const std::string own = "/pairwell-" + std::to_string(::geteuid());
  // Pre-made and world-writable inside "taken", so the last row finds its own folder open to
  // others.
  std::filesystem::create_directory(taken.native() + own);
  ::chmod((taken.native() + own).c_str(), 0777);
  struct Row {
    const char* name;
    std::string runtime;
    std::string temporary;
    std::string display;
    std::string expected;
  };
  // A 0700 runtime folder is used directly, with ":" in DISPLAY turned into "_". One others may
  // enter is passed over for TMPDIR plus the per-user folder. No display gives "offscreen". An own
  // folder others can write gives an empty path, meaning no channel.
  const Row rows[] = {
      {"runtime folder", runtime, temporary, ":7", runtime.native() + "/pairwell-_7.socket"},
      {"runtime folder others may enter", open, temporary, ":0",
       temporary.native() + own + "/pairwell-_0.socket"},
      {"no runtime folder", "", temporary, "",
       temporary.native() + own + "/pairwell-offscreen.socket"},
      {"own folder taken by someone", "", taken, ":0", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(row.runtime));
    qputenv("TMPDIR", QByteArray::fromStdString(row.temporary));
    // With no Wayland display, DISPLAY alone picks the name.
    qunsetenv("WAYLAND_DISPLAY");
    if (row.display.empty()) {
      qunsetenv("DISPLAY");
    } else {
      qputenv("DISPLAY", QByteArray::fromStdString(row.display));
    }
    EXPECT_EQ(openFilesChannelPath().toStdString(), row.expected);
  }
  struct stat status {};
  // The fallback folder that openFilesChannelPath made must be private to this user.
  ASSERT_EQ(::stat((temporary.native() + own).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace pairwell
