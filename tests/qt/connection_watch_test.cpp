// The program notices a connection that may have died while the machine slept or the network
// changed: logind's PrepareForSleep(false) and a change of NetworkManager's state, each from a
// python3-dbusmock service on a private bus that stands in for the system bus, make it ask the
// server at once. A server that answers keeps the connection; one that does not loses it with
// a line saying so, and the program reconnects by itself.
#include "qt/connection_watch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <chrono>

#include "qt/support/app_fixture.h"
#include "qt/support/private_bus.h"
#include "qt/support/qt_test_env.h"
#include "store/preferences.h"
#include "support/expected_lines.h"
#include "support/main_window_harness.h"

using namespace zuvek;
using namespace std::chrono_literals;

namespace {

const QByteArray kPing = QByteArrayLiteral("PING :zuvek-keepalive\r\n");

// Welcomes every client and keeps what each sends; answers the client's PINGs while told to.
class ScriptedServer {
 public:
  ScriptedServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* client = server_.nextPendingConnection()) {
        clients_.push_back(client);
        received_.push_back({});
        const size_t index = clients_.size() - 1;
        QObject::connect(client, &QTcpSocket::readyRead, [this, client, index] {
          const QByteArray data = client->readAll();
          received_[index] += data;
          if (answering && data.contains(kPing)) {
            client->write(":irc.sleepy.test PONG irc.sleepy.test :zuvek-keepalive\r\n");
          }
        });
        client->write(":irc.sleepy.test 001 zuvek :Welcome\r\n");
      }
    });
  }
  uint16_t port() const { return server_.serverPort(); }
  size_t Clients() const { return clients_.size(); }
  // PINGs all clients sent.
  int Pings() const {
    int count = 0;
    for (const QByteArray& data : received_) count += int(data.count(kPing));
    return count;
  }

  bool answering = false;

 private:
  QTcpServer server_;
  std::vector<QTcpSocket*> clients_;  // children of the server
  std::vector<QByteArray> received_;
};

}  // namespace

class ConnectionWatchTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    env_ = std::make_unique<test::QtTestEnvironment>();
    QString error;
    QVERIFY2(bus_.Start("DBUS_SYSTEM_BUS_ADDRESS", error), qPrintable(error));
    QVERIFY(bus_.StartMock(QStringLiteral("logind"), {}, QStringLiteral("org.freedesktop.login1")));
    QVERIFY(bus_.StartMock(QStringLiteral("networkmanager"), {},
                           QStringLiteral("org.freedesktop.NetworkManager")));
  }

  void init() {
    server_ = std::make_unique<ScriptedServer>();
    test::UseTestSettings(server_->port(), u"zuvek");
    Preferences().Save();  // the window loads the settings as it starts
    app_ = std::make_unique<test::AppFixture>();
    // Scaled: the probe's ten seconds and the reconnection's seconds become milliseconds.
    app_->Main().networkContext.keepAlive.probeAnswer = 300ms;
    app_->Main().reconnectSecond = 1ms;
    QVERIFY(app_->Start());
    app_->Menus().Action(MenuId::kMenu, kCmdConnect)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(app_->Main().Registered(), 20000);
  }

  void cleanup() {
    app_.reset();
    server_.reset();
  }

  void resumeAsksAtOnceAndAnUnansweredConnectionIsMadeAgain() {
    QVERIFY(app_->window->Watch()->WatchesSleep());
    // Going to sleep asks nothing; coming back does.
    EmitPrepareForSleep(true);
    EmitPrepareForSleep(false);
    QTRY_COMPARE_WITH_TIMEOUT(server_->Pings(), 1, 20000);

    QTRY_VERIFY_WITH_TIMEOUT(SystemHas(u"Connection with server lost."), 20000);
    const std::vector<std::u16string> lines = SystemLines();
    const auto lost =
        std::find(lines.begin(), lines.end(), test::Red(u"Connection with server lost."));
    QVERIFY(lost != lines.begin() && lost + 1 != lines.end());
    QVERIFY2((lost - 1)->find(u"* No answer from the server for ") != std::u16string::npos,
             test::Joined(lines).c_str());
    QVERIFY2(*(lost + 1) == test::Red(u"* Reconnecting in 10 seconds"),
             test::Joined(lines).c_str());
    QCOMPARE(server_->Pings(), 1);
    test::SaveScreenshot(*app_->window, QStringLiteral("no-answer-reconnecting"));

    // By itself: the next attempt reaches the server and is welcomed.
    QTRY_COMPARE_WITH_TIMEOUT(server_->Clients(), size_t{2}, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(app_->Main().Registered() && app_->Main().loggedOn, 20000);
  }

  void networkChangeAsksAtOnceAndAnAnswerKeepsTheConnection() {
    QVERIFY(app_->window->Watch()->WatchesNetwork());
    server_->answering = true;
    constexpr unsigned kDisconnected = 20, kConnectedGlobal = 70;
    SetNetworkState(kDisconnected);
    QTRY_COMPARE_WITH_TIMEOUT(server_->Pings(), 1, 20000);
    SetNetworkState(kConnectedGlobal);
    QTRY_COMPARE_WITH_TIMEOUT(server_->Pings(), 2, 20000);
    // Well past the probe's limit, the answered connection is still the first one.
    QTest::qWait(1000);
    QVERIFY(app_->Main().loggedOn);
    QCOMPARE(server_->Clients(), size_t{1});
    QVERIFY2(!SystemHas(u"Connection with server lost."), test::Joined(SystemLines()).c_str());
  }

 private:
  static void EmitPrepareForSleep(bool sleeping) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
         << QStringLiteral("b") << QVariantList{QVariant::fromValue(QDBusVariant(sleeping))};
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    QVERIFY2(reply.type() != QDBusMessage::ErrorMessage, qPrintable(reply.errorMessage()));
  }

  static void SetNetworkState(unsigned state) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.NetworkManager"),
        QStringLiteral("/org/freedesktop/NetworkManager"),
        QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("SetGlobalConnectionState"));
    call << state;
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    QVERIFY2(reply.type() != QDBusMessage::ErrorMessage, qPrintable(reply.errorMessage()));
  }

  std::vector<std::u16string> SystemLines() const {
    std::vector<std::u16string> lines;
    for (const auto& line : app_->Tabs().Tab(0).view->Lines()) lines.push_back(line.Text());
    return lines;
  }
  bool SystemHas(std::u16string_view text) const {
    const auto lines = SystemLines();
    return std::find(lines.begin(), lines.end(), test::Red(text)) != lines.end();
  }

  std::unique_ptr<test::QtTestEnvironment> env_;
  test::PrivateBus bus_;
  std::unique_ptr<ScriptedServer> server_;
  std::unique_ptr<test::AppFixture> app_;
};

QTEST_MAIN(ConnectionWatchTest)
#include "connection_watch_test.moc"
