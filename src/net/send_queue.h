#pragma once
// Lines waiting for their turn to leave. A server lets a client send a few lines at once and
// then about one every two seconds; past that it holds the client's lines back or closes the
// link ("Excess Flood"). The queue keeps the message timer of RFC 1459 (8.10) as the server
// keeps it: every line sent moves the timer on by one interval, and a line waits while the
// timer is more than a burst of intervals ahead of now.
//
// Not thread-safe: the session uses it under its lock.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zuvek {

using SteadyTime = std::chrono::steady_clock::time_point;
using SteadyClock = std::function<SteadyTime()>;

// The pace HexChat and irssi keep: five lines at once, then one every two seconds. A zero
// interval lifts the pace.
struct SendPace {
  int burst = 5;
  std::chrono::milliseconds interval{2000};
};

class SendQueue {
 public:
  void SetPace(SendPace pace);
  SendPace Pace() const { return pace_; }
  // Empty: the steady clock.
  void SetClock(SteadyClock clock) { clock_ = std::move(clock); }
  // A server that says it never holds a flood against its clients (SAFERATE) gets every line
  // at once; it lasts until Reset.
  void Lift() { lifted_ = true; }
  SteadyTime Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

  // A line that went out without waiting (PONG, QUIT, the registration) counts all the same:
  // the server counts it.
  void CountSent() { CountSent(Now()); }
  void Push(std::string_view line);
  // Hands every line whose turn has come to `send`, oldest first.
  void ReleaseDue(const std::function<void(std::string_view)>& send);
  // How long until the next line's turn (zero when it is due); nothing when none waits.
  std::optional<std::chrono::milliseconds> UntilNext() const;
  size_t Lines() const { return lines_.size(); }
  size_t Bytes() const { return bytes_; }
  // A new connection: no line waits, the timer starts afresh, the pace is kept again.
  // Returns how many lines were waiting.
  size_t Reset();

 private:
  bool Paced() const { return !lifted_ && pace_.interval.count() > 0; }
  void CountSent(SteadyTime now);
  // When the first waiting line may go.
  SteadyTime Due() const { return timer_ - (pace_.burst - 1) * pace_.interval; }

  SendPace pace_;
  SteadyClock clock_;
  bool lifted_ = false;
  SteadyTime timer_{};  // the server's message timer as the client reckons it
  std::deque<std::string> lines_;
  size_t bytes_ = 0;
};

}  // namespace zuvek
