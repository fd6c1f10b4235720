#include "qt/single_instance.h"

#include <unistd.h>

#include <QLocalSocket>
#include <cstdio>

#include "platform/fd_socket.h"
#include "platform/paths.h"

namespace zuvek {
namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
// "open " and a link, then a line feed; longer requests are no request.
const QByteArray kOpen = QByteArrayLiteral("open ");
constexpr qsizetype kLongestRequest = 4096;
constexpr int kTimeoutMs = 2000;

}  // namespace

SingleInstance::SingleInstance(std::function<void(const QString&)> activate, QObject* parent)
    : QObject(parent), activate_(std::move(activate)) {
  // Only this user may connect: the socket is created with user-only access.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

QString SingleInstance::SocketPath() {
  const std::string folder = PrivateRuntimeFolder();
  if (folder.empty()) return {};
  return QString::fromStdString(folder) + QStringLiteral("/zuvek.instance");
}

bool SingleInstance::AnotherIsRunning(const QString& link) {
  const QString path = SocketPath();
  if (path.isEmpty()) {
    // Another user holds the folder a socket would go in: neither talk to nor listen there.
    std::fprintf(stderr, "zuvek: no private folder for a second start to find this one\n");
    return false;
  }
  QLocalSocket probe;
  probe.connectToServer(path);
  if (probe.waitForConnected(kTimeoutMs)) {
    probe.write(link.isEmpty() ? kActivate : kOpen + link.toUtf8() + '\n');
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
    // The folder keeps others out, but root, or a descriptor passed on, could still reach us.
    if (PeerUserId(static_cast<int>(peer->socketDescriptor())) != geteuid()) {
      peer->abort();
      peer->deleteLater();
      continue;
    }
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
      // One request, whole, on one line; anything else is ignored and the peer dropped.
      QByteArray& request = requests_[peer];
      request += peer->readAll();
      if (!request.endsWith('\n') && request.size() < kLongestRequest) return;
      const QByteArray whole = request;
      requests_.remove(peer);
      peer->disconnectFromServer();
      if (!activate_ || whole.size() > kLongestRequest) return;
      if (whole == kActivate) {
        activate_(QString());
      } else if (whole.startsWith(kOpen) && whole.count('\n') == 1) {
        activate_(QString::fromUtf8(whole.mid(kOpen.size()).chopped(1)));
      }
    });
    connect(peer, &QObject::destroyed, this, [this, peer] { requests_.remove(peer); });
  }
}

}  // namespace zuvek
