#include "qt/support/private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

namespace zuvek::test {

PrivateBus::~PrivateBus() {
  for (auto& mock : mocks_) {
    mock->terminate();
    if (!mock->waitForFinished(5000)) mock->kill();
  }
  daemon_.terminate();
  if (!daemon_.waitForFinished(5000)) daemon_.kill();
}

bool PrivateBus::Start(const char* addressVariable, QString& error) {
  variable_ = QString::fromLatin1(addressVariable);
  daemon_.setProgram(QStringLiteral("dbus-daemon"));
  daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
  daemon_.start();
  if (!daemon_.waitForStarted()) {
    error = QStringLiteral("dbus-daemon did not start");
    return false;
  }
  QByteArray address;
  for (int i = 0; i < 100 && !address.contains('\n'); ++i) {
    daemon_.waitForReadyRead(100);
    address += daemon_.readAllStandardOutput();
  }
  address = address.trimmed();
  if (address.isEmpty()) {
    error = QStringLiteral("dbus-daemon printed no address");
    return false;
  }
  qputenv(addressVariable, address);
  return true;
}

bool PrivateBus::StartMock(const QString& name, const QStringList& arguments,
                           const QString& service) {
  auto mock = std::make_unique<QProcess>();
  mock->setProgram(QStringLiteral("/usr/bin/python3"));
  mock->setArguments(QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                 QStringLiteral("--template"), name} +
                     arguments);
  mock->setProcessChannelMode(QProcess::ForwardedChannels);
  mock->start();
  if (!mock->waitForStarted()) return false;
  mocks_.push_back(std::move(mock));
  const QDBusConnection bus = variable_ == QLatin1String("DBUS_SYSTEM_BUS_ADDRESS")
                                  ? QDBusConnection::systemBus()
                                  : QDBusConnection::sessionBus();
  return QTest::qWaitFor([&] { return bus.interface()->isServiceRegistered(service).value(); },
                         20000);
}

}  // namespace zuvek::test
