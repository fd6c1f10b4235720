#pragma once
// The UI-thread port over Qt's event loop, with a hand-off that sleeps instead of spinning.
//
// A worker queues its call and, unless the UI thread is already draining the queue, posts one
// wake-up event; then it sleeps on a futex until its call has run. The UI thread runs queued
// calls back to back, and when the queue is empty it sleeps a little on a condition variable
// before going back to the event loop: a worker just released usually queues its next call
// within microseconds, and this way a flood costs two futex wake-ups per call instead of a
// trip through the event loop. Nobody spins, so one core is enough. Drain rounds are bounded
// in time so that painting and input still get their turn.
#include <QHash>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
    std::atomic<uint32_t> state{0};  // kQueued, kRan, kDropped; the worker's futex word
  };
  static constexpr uint32_t kQueued = 0;
  static constexpr uint32_t kRan = 1;
  static constexpr uint32_t kDropped = 2;

  void Drain(std::chrono::steady_clock::duration budget);
  std::shared_ptr<Pending> Pop();
  static void Finish(Pending& pending, uint32_t state);
  void PostWake();

  const std::thread::id uiThread_;
  std::atomic<bool> shutDown_{false};
  std::mutex mutex_;
  std::condition_variable arrived_;  // a call was queued while the drain sleeps
  std::deque<std::shared_ptr<Pending>> queue_;
  bool wakePending_ = false;  // a wake-up is posted or a drain is running
  bool lingering_ = false;    // the drain sleeps in `arrived_`
  int drainDepth_ = 0;
  std::function<void(int)> timerHandler_;
  QHash<int, QTimer*> timers_;
};

}  // namespace zuvek
