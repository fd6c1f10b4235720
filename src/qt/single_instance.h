#pragma once
// One copy per user: the first start listens on a local socket in a folder only the user can
// use; a second start finds it, asks it to come to the front (and to open the irc:// link it
// was started with) and ends. Requests are taken from the same user only.
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <functional>

namespace zuvek {

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // `activate` runs in the first copy whenever a later one starts, with the link that one was
  // given ("" for none).
  explicit SingleInstance(std::function<void(const QString& link)> activate,
                          QObject* parent = nullptr);

  // True when another copy runs (it has been asked to come to the front and open `link`).
  // Otherwise this copy starts listening (unless there is no private folder) and returns
  // false.
  bool AnotherIsRunning(const QString& link = {});

  // zuvek.instance in the private runtime folder (PrivateRuntimeFolder); empty without one.
  static QString SocketPath();

 private:
  void OnConnection();

  std::function<void(const QString&)> activate_;
  QLocalServer server_;
  QHash<QLocalSocket*, QByteArray> requests_;
};

}  // namespace zuvek
