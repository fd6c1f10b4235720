#include "platform/ui_thread.h"

#include <algorithm>
#include <vector>

namespace zuvek {

PumpingUiThread::PumpingUiThread() : uiThread_(std::this_thread::get_id()) {}

PumpingUiThread::~PumpingUiThread() { Shutdown(); }

void PumpingUiThread::BindToCurrentThread() {
  std::lock_guard guard(mutex_);
  uiThread_ = std::this_thread::get_id();
}

bool PumpingUiThread::IsUiThread() const {
  std::lock_guard guard(mutex_);
  return uiThread_ == std::this_thread::get_id();
}

bool PumpingUiThread::IsShutDown() const {
  std::lock_guard guard(mutex_);
  return shutDown_;
}

bool PumpingUiThread::QuitRequested() const {
  std::lock_guard guard(mutex_);
  return quit_;
}

bool PumpingUiThread::RunAndWait(const std::function<void()>& function) {
  std::unique_lock guard(mutex_);
  if (shutDown_) return false;
  if (uiThread_ == std::this_thread::get_id()) {
    guard.unlock();
    function();
    return true;
  }
  Call call{&function};
  calls_.push_back(&call);
  work_.notify_all();
  finished_.wait(guard, [&] { return call.finished; });
  return call.ran;
}

void PumpingUiThread::Shutdown() {
  std::lock_guard guard(mutex_);
  shutDown_ = true;
  for (Call* call : calls_) call->finished = true;
  calls_.clear();
  finished_.notify_all();
  work_.notify_all();
}

void PumpingUiThread::SetTimerHandler(std::function<void(int id)> handler) {
  std::lock_guard guard(mutex_);
  timerHandler_ = std::move(handler);
}

void PumpingUiThread::StartTimer(int id, std::chrono::milliseconds interval) {
  std::lock_guard guard(mutex_);
  timers_[id] = Timer{interval, Clock::now() + interval};
  work_.notify_all();
}

void PumpingUiThread::KillTimer(int id) {
  std::lock_guard guard(mutex_);
  timers_.erase(id);
}

void PumpingUiThread::Quit() {
  std::lock_guard guard(mutex_);
  quit_ = true;
  work_.notify_all();
}

size_t PumpingUiThread::ProcessPending() {
  size_t handled = 0;
  std::unique_lock guard(mutex_);
  // Only the calls queued before this round, so a steady stream cannot starve the timers.
  for (size_t round = calls_.size(); round > 0 && !calls_.empty(); --round) {
    Call* call = calls_.front();
    calls_.pop_front();
    guard.unlock();
    struct Finish {  // a call that throws must still release its caller
      PumpingUiThread& self;
      Call& call;
      ~Finish() {
        std::lock_guard relock(self.mutex_);
        call.finished = true;
        call.ran = true;
        self.finished_.notify_all();
      }
    };
    {
      Finish finish{*this, *call};
      (*call->function)();
    }
    ++handled;
    guard.lock();
  }

  std::vector<int> due;
  const auto now = Clock::now();
  for (auto& [id, timer] : timers_) {
    if (timer.due <= now) {
      due.push_back(id);
      timer.due = now + timer.interval;
    }
  }
  for (int id : due) {
    // A handler may kill a timer that is due in the same round.
    if (timers_.find(id) == timers_.end() || !timerHandler_) continue;
    auto handler = timerHandler_;
    guard.unlock();
    handler(id);
    ++handled;
    guard.lock();
  }
  return handled;
}

void PumpingUiThread::WaitForWork(std::unique_lock<std::mutex>& guard, Clock::time_point until) {
  for (const auto& [id, timer] : timers_) until = std::min(until, timer.due);
  work_.wait_until(guard, until, [&] { return !calls_.empty() || quit_; });
}

bool PumpingUiThread::RunUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    ProcessPending();
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // `done` may wait for something no call signals (a worker ending), so look again soon.
    std::unique_lock guard(mutex_);
    WaitForWork(guard, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
}

void PumpingUiThread::Run() {
  for (;;) {
    ProcessPending();
    std::unique_lock guard(mutex_);
    if (quit_) return;
    WaitForWork(guard, Clock::now() + std::chrono::seconds(1));
  }
}

}  // namespace zuvek
