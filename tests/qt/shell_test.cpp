// The shell port and the program's start: sounds load the multimedia module only when one
// plays and a missing file plays nothing; the notification body is escaped plain text; the
// input panel information is the window's own area; bringing the window to the front; and a
// second start of the real program hands over to the first and ends with 0.
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "qt/qt_shell.h"
#include "qt/single_instance.h"
#include "qt/support/qt_test_env.h"

using namespace zuvek;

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
