#pragma once
// A private D-Bus daemon with python3-dbusmock services on it, for tests of the program's
// D-Bus clients; the program's connection to the bus is pointed at it through the environment
// variable given (DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS), which must be set
// before Qt first connects to that bus.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zuvek::test {

class PrivateBus {
 public:
  ~PrivateBus();
  // Starts the daemon and sets `addressVariable`; false with `error` set if it did not start.
  bool Start(const char* addressVariable, QString& error);
  // Starts `python3 -m dbusmock --template <name> <arguments>`; true once `service` is on
  // the bus.
  bool StartMock(const QString& name, const QStringList& arguments, const QString& service);

 private:
  QProcess daemon_;
  std::vector<std::unique_ptr<QProcess>> mocks_;
  QString variable_;
};

}  // namespace zuvek::test
