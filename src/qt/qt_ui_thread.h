#pragma once
// The UI-thread port over Qt's event loop, with a hand-off that stays cheap under load.
//
// A worker queues its call and, unless the UI thread is already draining the queue, posts one
// wake-up event. The UI thread then runs queued calls back to back and keeps looking for the
// next one for a few microseconds before it goes back to the event loop; the worker spins
// briefly for completion before it sleeps. Under a steady stream of events neither side
// sleeps or wakes the other, while a lone call costs one posted event and one futex wake.
// Drain rounds are bounded in time so that painting and input still get their turn.
#include <QHash>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ui_thread.h"

namespace zuvek {

class QtUiThread final : public QObject, public UiThread {
  Q_OBJECT

 public:
  // The calling thread (the one running the Qt event loop) becomes the UI thread.
  explicit QtUiThread(QObject* parent = nullptr);
  ~QtUiThread() override;

  bool RunAndWait(const std::function<void()>& call) override;
  void Shutdown() override;
  void SetTimerHandler(std::function<void(int id)> handler) override;
  void StartTimer(int id, std::chrono::milliseconds interval) override;
  void KillTimer(int id) override;
  void Quit() override;

  bool IsShutDown() const { return shutDown_.load(std::memory_order_acquire); }
  bool IsUiThread() const { return std::this_thread::get_id() == uiThread_; }

  // UI thread: runs whatever is queued now, for shutdown paths that wait on a worker.
  void DrainNow();

 protected:
  bool event(QEvent* event) override;

 private:
  struct Pending {
    const std::function<void()>* call;
    std::atomic<int> state{0};  // kQueued, kRan, kDropped
  };
  static constexpr int kQueued = 0;
  static constexpr int kRan = 1;
  static constexpr int kDropped = 2;

  void Drain(std::chrono::steady_clock::duration budget);
  std::shared_ptr<Pending> Pop();
  void PostWake();

  const std::thread::id uiThread_;
  std::atomic<bool> shutDown_{false};
  std::mutex mutex_;
  std::deque<std::shared_ptr<Pending>> queue_;
  std::atomic<size_t> queued_{0};  // queue_.size(), readable without the lock
  bool wakePending_ = false;       // a wake-up is posted or a drain is running
  int drainDepth_ = 0;
  std::function<void(int)> timerHandler_;
  QHash<int, QTimer*> timers_;
};

}  // namespace zuvek
