// The shell port and the program's start: sounds load the multimedia module only when one
// plays and a missing file plays nothing; the notification body is escaped plain text; the
// input panel information is the window's own area; bringing the window to the front; and a
// second start of the real program hands over to the first and ends with 0, and never to a
// socket or from a peer of another user.
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <string>

#include "qt/qt_shell.h"
#include "qt/single_instance.h"
#include "qt/support/qt_test_env.h"

using namespace zuvek;

namespace {

// Other local users are played by "nobody", which root can become in a child.
void BecomeNobody() {
  const passwd* nobody = getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  if (setgid(gid) != 0 || setuid(uid) != 0) _exit(10);
}

// Sets (or, for a null value, unsets) a variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Waits for the child while the event loop runs (the first copy must answer meanwhile); its
// exit code, or -1.
int WaitServing(pid_t child) {
  QDeadlineTimer deadline(20000);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (deadline.hasExpired()) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    QTest::qWait(10);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ListeningSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0) {
    return -1;
  }
  return fd;
}

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { env_ = std::make_unique<test::QtTestEnvironment>(); }

  void soundsLoadTheModuleOnlyWhenOnePlays() {
    QWidget window;
    QtShell shell(&window, {});
    QVERIFY(!shell.SoundModuleLoaded());
    shell.Beep();
    shell.PlaySoundFile(u"/nonexistent/message.wav");
    shell.PlaySoundFile(u"");
    QVERIFY(!shell.SoundModuleLoaded());
    shell.PlaySoundFile(u"" ZUVEK_SOURCE_DIR "/data/alert.wav");
    QVERIFY(shell.SoundModuleLoaded());
    shell.PlayBuiltinSound();
    shell.PlayBuiltinSound();  // while the first may still play
    QTest::qWait(50);
  }

  void builtinSoundIsCompiledIn() {
    QWidget window;
    QtShell shell(&window, {});
    QFile sound(QStringLiteral(":/zuvek/alert.wav"));
    QVERIFY(sound.open(QIODevice::ReadOnly));
    QCOMPARE(sound.read(4), QByteArray("RIFF"));
  }

  void notificationBodyIsEscapedPlainText_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain") << "bob"
                           << "hello"
                           << "bob: hello";
    QTest::newRow("markup characters") << "b<o>b"
                                       << "1 < 2 & \"x\""
                                       << "b&lt;o&gt;b: 1 &lt; 2 &amp; &quot;x&quot;";
    QTest::newRow("empty message") << "bob"
                                   << ""
                                   << "bob: ";
  }
  void notificationBodyIsEscapedPlainText() {
    QFETCH(QString, sender);
    QFETCH(QString, message);
    QFETCH(QString, body);
    ShellNotification notification;
    notification.sender = sender.toStdU16String();
    notification.message = message.toStdU16String();
    QCOMPARE(QtShell::NotificationBody(notification), body);
  }

  void inputPanelInfoIsTheWindowsArea() {
    QWidget window;
    window.resize(360, 640);
    QtShell shell(&window, {});
    const InputPanelInfo info = shell.GetInputPanelInfo();
    QCOMPARE(info.visibleDesktop, (Rect{0, 0, 360, 640}));
    QVERIFY(!info.shown);
    QCOMPARE(info.panel.Height(), 0);
  }

  void bringToFrontRestoresAndActivates() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    window.showMinimized();
    QtShell shell(&window, {});
    shell.BringToFront();
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
  }

  void secondStartActivatesTheFirstAndEnds() {
    QStringList activations;
    SingleInstance first([&](const QString& link) { activations << link; });
    QVERIFY(!first.AnotherIsRunning());
    // A plain second start, then one given a link by the desktop (x-scheme-handler/irc).
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("irc://irc.example.org/zuvek")}}) {
      QProcess second;
      second.start(QStringLiteral(ZUVEK_QT_BINARY_DIR "/zuvek"), arguments);
      QVERIFY(second.waitForStarted());
      // The first copy must answer while the second waits for it.
      QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
      QCOMPARE(second.exitStatus(), QProcess::NormalExit);
      QCOMPARE(second.exitCode(), 0);
    }
    QTRY_COMPARE(activations,
                 (QStringList{QString(), QStringLiteral("irc://irc.example.org/zuvek")}));
    // Anything but the two requests is ignored.
    for (const char* request : {"raise and do something else\n", "open a\nopen b\n"}) {
      QLocalSocket stranger;
      stranger.connectToServer(SingleInstance::SocketPath());
      QVERIFY(stranger.waitForConnected(2000));
      stranger.write(request);
      stranger.waitForBytesWritten(2000);
      QTest::qWait(100);
    }
    QCOMPARE(activations.size(), 2);
  }

  // Without a runtime folder of its own the program looks in the temporary folder, where
  // anyone may have made zuvek-<uid> first: such a folder (and whatever listens in it) is
  // never used, and the program starts as the first copy.
  void folderOfAnotherUserIsNeverUsed_data() {
    QTest::addColumn<QString>("squat");
    QTest::newRow("folder of another user") << "nobody";
    QTest::newRow("own folder open to others") << "open";
    QTest::newRow("link to a folder") << "link";
  }
  void folderOfAnotherUserIsNeverUsed() {
    QFETCH(QString, squat);
    if (squat == QLatin1String("nobody") && geteuid() != 0) {
      QSKIP("playing another user needs root");
    }
    QTemporaryDir temp;
    QVERIFY(chmod(temp.path().toLocal8Bit().constData(), 01777) == 0);
    const std::string folder = temp.path().toStdString() + "/zuvek-" + std::to_string(geteuid());
    const std::string socketPath = folder + "/zuvek.instance";
    const ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const ScopedEnv tmp("TMPDIR", temp.path().toLocal8Bit().constData());

    int done[2];
    int ready[2];
    QVERIFY(pipe(done) == 0 && pipe(ready) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      // The squatter: makes the folder first, listens in it, and counts who comes.
      close(done[1]);
      close(ready[0]);
      if (squat == QLatin1String("nobody")) BecomeNobody();
      if (squat == QLatin1String("link")) {
        const std::string real = temp.path().toStdString() + "/elsewhere";
        if (mkdir(real.c_str(), 0700) != 0 || symlink(real.c_str(), folder.c_str()) != 0) _exit(11);
      } else if (mkdir(folder.c_str(), 0700) != 0 ||
                 (squat == QLatin1String("open") && chmod(folder.c_str(), 0777) != 0)) {
        _exit(11);
      }
      const int listener = ListeningSocket(socketPath);
      if (listener < 0) _exit(12);
      if (write(ready[1], "r", 1) != 1) _exit(13);
      char end;
      (void)!read(done[0], &end, 1);  // the parent closes its end when it has started
      pollfd poll{listener, POLLIN, 0};
      _exit(::poll(&poll, 1, 0) == 0 ? 0 : 1);
    }
    close(done[0]);
    close(ready[1]);
    char ok = 0;
    QVERIFY(read(ready[0], &ok, 1) == 1);
    close(ready[0]);

    QStringList activations;
    {
      SingleInstance instance([&](const QString& link) { activations << link; });
      QVERIFY(SingleInstance::SocketPath().isEmpty());
      QVERIFY(!instance.AnotherIsRunning(QStringLiteral("ircs://irc.example.org/secret")));
    }
    close(done[1]);
    QCOMPARE(WaitServing(child), 0);  // nothing ever knocked at the squatter's socket
  }

  // Only root can reach a socket in another user's 0700 folder; the peer check stops it.
  void requestOfAnotherUserIsRefused() {
    if (geteuid() != 0) QSKIP("playing another user needs root");
    QStringList activations;
    SingleInstance first([&](const QString& link) { activations << link; });
    QVERIFY(!first.AnotherIsRunning());
    const QString path = SingleInstance::SocketPath();
    const QByteArray folder = QFileInfo(path).path().toLocal8Bit();
    const QByteArray testRoot = QFileInfo(QFileInfo(path).path()).path().toLocal8Bit();
    // Opened just enough for "nobody" to connect, as a careless or hostile root could.
    for (const QByteArray& way : {testRoot, folder}) QVERIFY(chmod(way.constData(), 0711) == 0);
    QVERIFY(chmod(path.toLocal8Bit().constData(), 0777) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      BecomeNobody();
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      path.toStdString().copy(address.sun_path, sizeof address.sun_path - 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
      const char request[] = "open irc://irc.example.org/#stranger\n";
      if (write(fd, request, sizeof request - 1) != sizeof request - 1) _exit(3);
      char byte;
      // The first copy hangs up on us (a reset, as our request was left unread).
      _exit(read(fd, &byte, 1) <= 0 ? 0 : 4);
    }
    const int code = WaitServing(child);
    for (const QByteArray& way : {testRoot, folder}) QVERIFY(chmod(way.constData(), 0700) == 0);
    QCOMPARE(code, 0);
    QVERIFY(activations.isEmpty());
    // The same request from this user is taken.
    QLocalSocket own;
    own.connectToServer(path);
    QVERIFY(own.waitForConnected(2000));
    own.write("open irc://irc.example.org/#own\n");
    QTRY_COMPARE(activations, QStringList{QStringLiteral("irc://irc.example.org/#own")});
  }

  void staleSocketIsTakenOver() {
    // A copy that crashed left its socket file behind: the next start listens anyway.
    QFile stale(SingleInstance::SocketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance([](const QString&) {});
    QVERIFY(!instance.AnotherIsRunning());
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::SocketPath());
    QVERIFY(probe.waitForConnected(2000));
  }

 private:
  std::unique_ptr<test::QtTestEnvironment> env_;
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
