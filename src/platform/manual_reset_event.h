#pragma once
// Manual-reset events: once set, every wait returns until the event is reset.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zuvek {

// For threads that only wait on this one event (the network thread's `connectEvent`).
class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool initiallySet = false);

  void Set();
  void Reset();
  bool IsSet() const;
  void Wait() const;
  // True if the event was set within `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_;
};

// Backed by an eventfd, so a thread can wait for it and for sockets in one poll(): readable
// (POLLIN) while set. The session's `sendEvent`.
class PollableEvent {
 public:
  PollableEvent();
  ~PollableEvent();
  PollableEvent(const PollableEvent&) = delete;
  PollableEvent& operator=(const PollableEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  void Wait() const;
  bool WaitFor(std::chrono::milliseconds timeout) const;
  // For poll(); valid for the object's lifetime.
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace zuvek
