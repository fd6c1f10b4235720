#pragma once
// Tells the core when a connection may have died without a word: the machine is back from
// suspend (logind's PrepareForSleep(false) on the system bus) or the network's reachability
// changed (QNetworkInformation). Either source may be missing (no system bus, no network
// backend); the program then does without it.
#include <QObject>
#include <functional>

namespace zuvek {

class ConnectionWatch final : public QObject {
  Q_OBJECT

 public:
  // `check` runs on the UI thread each time.
  explicit ConnectionWatch(std::function<void()> check, QObject* parent = nullptr);

  bool WatchesSleep() const { return watchesSleep_; }
  bool WatchesNetwork() const { return watchesNetwork_; }

 private Q_SLOTS:
  void OnPrepareForSleep(bool sleeping);

 private:
  std::function<void()> check_;
  bool watchesSleep_ = false;
  bool watchesNetwork_ = false;
};

}  // namespace zuvek
