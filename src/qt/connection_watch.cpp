#include "qt/connection_watch.h"

#include <QDBusConnection>
#include <QNetworkInformation>

namespace zuvek {

ConnectionWatch::ConnectionWatch(std::function<void()> check, QObject* parent)
    : QObject(parent), check_(std::move(check)) {
  watchesSleep_ = QDBusConnection::systemBus().connect(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
      SLOT(OnPrepareForSleep(bool)));
  if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    if (QNetworkInformation* network = QNetworkInformation::instance()) {
      watchesNetwork_ = true;
      connect(network, &QNetworkInformation::reachabilityChanged, this, [this] { check_(); });
    }
  }
}

void ConnectionWatch::OnPrepareForSleep(bool sleeping) {
  // True as the machine goes to sleep, false once it is back.
  if (!sleeping) check_();
}

}  // namespace zuvek
