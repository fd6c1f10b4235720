#pragma once
// One copy per user: the first start listens on a local socket in the user's runtime folder;
// a second start finds it, asks it to come to the front and ends.
#include <QLocalServer>
#include <QObject>
#include <functional>

namespace zuvek {

class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  // `activate` runs in the first copy whenever a later one starts.
  explicit SingleInstance(std::function<void()> activate, QObject* parent = nullptr);

  // True when another copy runs (it has been asked to come to the front). Otherwise this
  // copy starts listening and returns false.
  bool AnotherIsRunning();

  // $XDG_RUNTIME_DIR/zuvek.instance, or a per-user name in the temporary folder.
  static QString SocketPath();

 private:
  void OnConnection();

  std::function<void()> activate_;
  QLocalServer server_;
};

}  // namespace zuvek
