// The private-message notification on a real session bus: a private dbus-daemon and
// python3-dbusmock's notification daemon. One bubble is replaced by the next, even before the
// server has answered for the first; "Hide" closes it, "Open" brings the window to the front;
// the body is the sender and the escaped text.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "presentation/alerts.h"
#include "qt/qt_shell.h"
#include "qt/support/app_fixture.h"
#include "qt/support/private_bus.h"
#include "qt/support/qt_test_env.h"
#include "qt/support/serve_ui.h"
#include "store/preferences.h"
#include "support/main_window_harness.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

using namespace zuvek;

namespace {

// What the notification server shows after the calls in its log: the ids of the open bubbles,
// and the most that were open at any one time. The mock numbers new bubbles from `nextId`.
struct OnScreen {
  QSet<unsigned> open;
  int most = 0;
};

OnScreen Replay(const QString& log, unsigned nextId) {
  OnScreen screen;
  static const QRegularExpression call(
      QStringLiteral(R"(\b(?:Notify "Zuvek" (\d+)|CloseNotification (\d+)))"));
  for (auto match = call.globalMatch(log); match.hasNext();) {
    const QRegularExpressionMatch m = match.next();
    if (m.capturedLength(1) > 0) {
      const unsigned replaces = m.captured(1).toUInt();
      screen.open.insert(replaces != 0 ? replaces : nextId++);
    } else {
      screen.open.remove(m.captured(2).toUInt());
    }
    screen.most = std::max(screen.most, static_cast<int>(screen.open.size()));
  }
  return screen;
}

}  // namespace

class NotificationTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    env_ = std::make_unique<test::QtTestEnvironment>();
    QString error;
    QVERIFY2(bus_.Start("DBUS_SESSION_BUS_ADDRESS", error), qPrintable(error));
    log_ = env_->DataFolder() + QStringLiteral("/notifications.log");
    QVERIFY(bus_.StartMock(
        QStringLiteral("notification_daemon"),
        {QStringLiteral("--parameters"), QStringLiteral(R"({"capabilities": "body actions"})"),
         QStringLiteral("--logfile"), log_},
        QStringLiteral("org.freedesktop.Notifications")));

    try {
      server_.Start();
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    test::UseTestSettings(server_.port(), u"zuvek");
    Preferences().SetPvtBalloon(1);
    Preferences().Save();
  }

  // Private messages that come faster than the server answers the first: never two bubbles,
  // and "Hide" while a bubble is still on its way leaves none.
  void oneBubbleWhileTheServerHasNotAnswered() {
    QWidget window;
    QtShell shell(&window, {});
    const unsigned nextId = MockNextId();
    QVERIFY(nextId != 0);
    const qsizetype start = Log().size();
    const auto alert = [&shell](const char16_t* text) {
      IrcEvent event;
      event.nick = u"bob";
      event.text = text;
      const std::u16string markup = text;
      AlertPrivateMessage(shell, false, &event, &markup);
    };

    alert(u"one");
    alert(u"two");
    alert(u"three");
    QTRY_VERIFY_WITH_TIMEOUT(Log().mid(start).contains(QStringLiteral("bob: three")), 20000);
    QTRY_VERIFY(shell.ServerIdOf(kPrivateNotificationId) != 0);
    OnScreen screen = Replay(Log().mid(start), nextId);
    QCOMPARE(screen.most, 1);
    QCOMPARE(screen.open, QSet<unsigned>{shell.ServerIdOf(kPrivateNotificationId)});

    alert(u"four");
    shell.RemoveNotification(kPrivateNotificationId);  // "Hide" before the server answers
    QTRY_VERIFY(Log().mid(start).contains(QStringLiteral("bob: four")));
    QTRY_VERIFY(Replay(Log().mid(start), nextId).open.isEmpty());
    QCOMPARE(Replay(Log().mid(start), nextId).most, 1);
    QCOMPARE(shell.ServerIdOf(kPrivateNotificationId), 0u);
  }

  void bubbleReplacedHiddenAndOpened() {
    test::AppFixture app;
    QVERIFY(app.Start());
    app.Menus().Action(MenuId::kMenu, kCmdConnect)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(app.Main().loggedOn && app.Main().Registered(), 20000);

    // Another window in front: the program is in the background, where bubbles show.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    QTRY_VERIFY(!app.Main().windowActive);

    test::RawIrcClient bob;
    QVERIFY(test::ServeUiWhile([&] { return bob.Register(server_.port(), "bob"); }));
    QtShell& shell = app.window->Shell();
    const qsizetype start = Log().size();  // earlier tests' calls are in the log too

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
    QCOMPARE(Log().mid(start).count(QRegularExpression(QStringLiteral("\\bNotify\\b"))), 2);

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

  // The id the mock gives its next new bubble, found by showing and closing one; 0 on failure.
  static unsigned MockNextId() {
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("probe") << 0u << QString() << QString() << QString() << QStringList()
           << QVariantMap() << 0;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(notify);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().isEmpty()) return 0;
    const unsigned id = reply.arguments().constFirst().toUInt();
    QDBusMessage close = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("CloseNotification"));
    close << id;
    QDBusConnection::sessionBus().call(close);
    return id + 1;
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
  test::PrivateBus bus_;
  QString log_;
  test::NgircdServer server_;
};

QTEST_MAIN(NotificationTest)
#include "notification_test.moc"
