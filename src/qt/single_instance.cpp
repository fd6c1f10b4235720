#include "qt/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>

namespace zuvek {
namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
constexpr int kTimeoutMs = 2000;

}  // namespace

SingleInstance::SingleInstance(std::function<void()> activate, QObject* parent)
    : QObject(parent), activate_(std::move(activate)) {
  // Only this user may connect: the socket is created with user-only access.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

QString SingleInstance::SocketPath() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(QString::fromLocal8Bit(runtime)).exists()) {
    return QString::fromLocal8Bit(runtime) + QStringLiteral("/zuvek.instance");
  }
  return QDir::tempPath() + QStringLiteral("/zuvek-%1.instance").arg(getuid());
}

bool SingleInstance::AnotherIsRunning() {
  const QString path = SocketPath();
  QLocalSocket probe;
  probe.connectToServer(path);
  if (probe.waitForConnected(kTimeoutMs)) {
    probe.write(kActivate);
    probe.waitForBytesWritten(kTimeoutMs);
    probe.disconnectFromServer();
    return true;
  }
  // Nobody answers: a socket left behind by a copy that crashed goes.
  QLocalServer::removeServer(path);
  server_.listen(path);
  return false;
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* peer = server_.nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
      // One fixed request; anything else is ignored and the peer dropped.
      const QByteArray request = peer->readAll();
      if (request == kActivate && activate_) activate_();
      peer->disconnectFromServer();
    });
  }
}

}  // namespace zuvek
