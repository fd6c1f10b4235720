// The private-message notification on a real session bus: a private dbus-daemon and
// python3-dbusmock's notification daemon. One bubble is replaced by the next, "Hide" closes
// it, "Open" brings the window to the front; the body is the sender and the escaped text.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "qt/qt_shell.h"
#include "qt/support/app_fixture.h"
#include "qt/support/qt_test_env.h"
#include "qt/support/serve_ui.h"
#include "store/preferences.h"
#include "support/main_window_harness.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

using namespace zuvek;

namespace {

constexpr unsigned kPrivateNotificationId = 10320;

}  // namespace

class NotificationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    env_ = std::make_unique<test::QtTestEnvironment>();
    bus_.setProgram(QStringLiteral("dbus-daemon"));
    bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
    bus_.start();
    QVERIFY2(bus_.waitForStarted(), "dbus-daemon did not start");
    QByteArray address;
    for (int i = 0; i < 100 && !address.contains('\n'); ++i) {
      bus_.waitForReadyRead(100);
      address += bus_.readAllStandardOutput();
    }
    address = address.trimmed();
    QVERIFY2(!address.isEmpty(), "dbus-daemon printed no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    log_ = env_->DataFolder() + QStringLiteral("/notifications.log");
    daemon_.setProgram(QStringLiteral("/usr/bin/python3"));
    daemon_.setArguments(
        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
         QStringLiteral("notification_daemon"), QStringLiteral("--parameters"),
         QStringLiteral(R"({"capabilities": "body actions"})"), QStringLiteral("--logfile"), log_});
    daemon_.setProcessChannelMode(QProcess::ForwardedChannels);
    daemon_.start();
    QVERIFY(daemon_.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 QStringLiteral("org.freedesktop.Notifications")),
                             20000);

    try {
      server_.Start();
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    test::UseTestSettings(server_.port(), u"zuvek");
    Preferences().SetPvtBalloon(1);
    Preferences().Save();
  }

  void cleanupTestCase() {
    for (QProcess* process : {&daemon_, &bus_}) {
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
    }
  }

  void bubbleReplacedHiddenAndOpened() {
    test::AppFixture app;
    QVERIFY(app.Start());
    app.Menus().Action(MenuId::kMenu, kCmdConnect)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(app.Main().loggedOn, 20000);

    // Another window in front: the program is in the background, where bubbles show.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    QTRY_VERIFY(!app.Main().windowActive);

    test::RawIrcClient bob;
    QVERIFY(test::ServeUiWhile([&] { return bob.Register(server_.port(), "bob"); }));
    QtShell& shell = app.window->Shell();

    test::ServeUiWhile([&] { return bob.Send("PRIVMSG zuvek :first word"); });
    QTRY_VERIFY_WITH_TIMEOUT(shell.ServerIdOf(kPrivateNotificationId) != 0, 20000);
    const unsigned first = shell.ServerIdOf(kPrivateNotificationId);
    QVERIFY(Log().contains(QStringLiteral("Notify \"Zuvek\"")));
    QVERIFY(Log().contains(QStringLiteral("bob: first word")));
    QVERIFY(Log().contains(QStringLiteral("Zuvek: Private Message")));
    QVERIFY(Log().contains(QStringLiteral("10000")));

    test::ServeUiWhile([&] { return bob.Send("PRIVMSG zuvek :second <b> & more"); });
    QTRY_VERIFY_WITH_TIMEOUT(Log().contains(QStringLiteral("bob: second &lt;b&gt; &amp; more")),
                             20000);
    QTRY_VERIFY(shell.ServerIdOf(kPrivateNotificationId) != 0);
    const unsigned second = shell.ServerIdOf(kPrivateNotificationId);
    // The first bubble went before the second came: one on screen at a time.
    QTRY_VERIFY(Log().contains(QStringLiteral("CloseNotification %1").arg(first)));
    QVERIFY(second != first);
    QCOMPARE(Log().count(QRegularExpression(QStringLiteral("\\bNotify\\b"))), 2);

    // "Hide" removes the bubble and nothing else.
    InvokeAction(second, QStringLiteral("hide"));
    QTRY_VERIFY(Log().contains(QStringLiteral("CloseNotification %1").arg(second)));
    QTRY_COMPARE(shell.ServerIdOf(kPrivateNotificationId), 0u);
    QVERIFY(!app.window->isActiveWindow());

    // "Open" brings the window to the front.
    test::ServeUiWhile([&] { return bob.Send("PRIVMSG zuvek :third"); });
    QTRY_VERIFY_WITH_TIMEOUT(shell.ServerIdOf(kPrivateNotificationId) != 0, 20000);
    InvokeAction(shell.ServerIdOf(kPrivateNotificationId), QStringLiteral("open"));
    QTRY_VERIFY(app.window->isActiveWindow());
    QTRY_VERIFY(app.Main().windowActive);
  }

 private:
  QString Log() const {
    QFile file(log_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // The notification server's signal for a pressed button, sent through the mock.
  static void InvokeAction(unsigned id, const QString& action) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    call << QStringLiteral("org.freedesktop.Notifications") << QStringLiteral("ActionInvoked")
         << QStringLiteral("us")
         << QVariantList{QVariant::fromValue(QDBusVariant(QVariant::fromValue(id))),
                         QVariant::fromValue(QDBusVariant(action))};
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    QVERIFY2(reply.type() != QDBusMessage::ErrorMessage, qPrintable(reply.errorMessage()));
  }

  std::unique_ptr<test::QtTestEnvironment> env_;
  QProcess bus_;
  QProcess daemon_;
  QString log_;
  test::NgircdServer server_;
};

QTEST_MAIN(NotificationTest)
#include "notification_test.moc"
