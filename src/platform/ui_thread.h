#pragma once
// The UI-thread port: how worker threads and timers reach the thread that owns the windows.
// The Qt layer implements it over its event loop; PumpingUiThread is the headless one.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace zuvek {

class UiThread {
 public:
  virtual ~UiThread() = default;

  // Any thread: runs `call` on the UI thread and returns after it has returned (on the UI thread
  // itself it runs at once). Once Shutdown has been called it returns false at once without
  // running the call; a call still queued then is dropped and its caller gets false.
  virtual bool RunAndWait(const std::function<void()>& call) = 0;
  // From now on RunAndWait fails, so a worker never blocks a user interface that is going away.
  virtual void Shutdown() = 0;

  // Numbered periodic timers: the handler runs on the UI thread with the timer's number every
  // `interval` until the timer is killed. Starting a running timer restarts it.
  virtual void SetTimerHandler(std::function<void(int id)> handler) = 0;
  virtual void StartTimer(int id, std::chrono::milliseconds interval) = 0;
  virtual void KillTimer(int id) = 0;

  // Ends the UI thread's loop.
  virtual void Quit() = 0;
};

// A queue that the UI-side thread pumps itself: for headless runs and tests. The thread that
// creates it is its UI thread until BindToCurrentThread moves it.
class PumpingUiThread : public UiThread {
 public:
  PumpingUiThread();
  ~PumpingUiThread() override;

  bool RunAndWait(const std::function<void()>& call) override;
  void Shutdown() override;
  void SetTimerHandler(std::function<void(int id)> handler) override;
  void StartTimer(int id, std::chrono::milliseconds interval) override;
  void KillTimer(int id) override;
  void Quit() override;

  void BindToCurrentThread();
  bool IsUiThread() const;
  bool IsShutDown() const;
  bool QuitRequested() const;

  // UI thread: runs the calls queued so far, in order, and the timers that are due; returns how
  // many calls and timer ticks ran.
  size_t ProcessPending();
  // UI thread: pumps until `done()` holds (checked after every round) or `timeout` has passed;
  // returns `done()`.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // UI thread: pumps until Quit.
  void Run();

 private:
  struct Call {
    const std::function<void()>* function;
    bool finished = false;
    bool ran = false;
  };
  struct Timer {
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
  };
  using Clock = std::chrono::steady_clock;

  // Waits (lock held) until there is work, Quit, or `until`.
  void WaitForWork(std::unique_lock<std::mutex>& guard, Clock::time_point until);

  mutable std::mutex mutex_;
  std::condition_variable work_;      // UI side: a call was queued, Quit, a timer changed
  std::condition_variable finished_;  // workers: a call finished or was dropped
  std::deque<Call*> calls_;
  std::map<int, Timer> timers_;
  std::function<void(int)> timerHandler_;
  std::thread::id uiThread_;
  bool shutDown_ = false;
  bool quit_ = false;
};

}  // namespace zuvek
