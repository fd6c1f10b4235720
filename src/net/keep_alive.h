#pragma once
// Noticing a server that fell silent with its socket open (a dead route, a NAT that forgot
// the connection, a machine back from suspend): after a while with nothing received the
// client asks for an answer with a PING, and a connection that gives none in time is lost.
// Pure timekeeping; the receive loop sends the PING and ends the connection.
#include <chrono>
#include <optional>

namespace zuvek {

// With nothing received for this long, a PING goes out.
inline constexpr std::chrono::milliseconds kSilenceBeforePing{60000};
// After that PING, this long for any line before the connection counts as lost.
inline constexpr std::chrono::milliseconds kPingAnswerTimeout{60000};
// A probe (after a resume or a change of network) gets this long for its answer.
inline constexpr std::chrono::milliseconds kProbeAnswerTimeout{10000};

struct KeepAliveLimits {
  std::chrono::milliseconds silence{kSilenceBeforePing};
  std::chrono::milliseconds answer{kPingAnswerTimeout};
  std::chrono::milliseconds probeAnswer{kProbeAnswerTimeout};
};

class KeepAlive {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Step { kNone, kPing, kLost };

  KeepAlive(const KeepAliveLimits& limits, Clock::time_point now)
      : limits_(limits), lastReceived_(now) {}

  // Something came from the server: it is there, and any question asked is answered.
  void Received(Clock::time_point now);
  // Asks at once, with the shorter time for the answer; an earlier deadline stays.
  void Probe() { probeWanted_ = true; }
  // What is due at `now`: a PING to send, or the connection to give up.
  Step Check(Clock::time_point now);
  // When Check has something to do next.
  Clock::time_point NextCheck() const;
  // How long the server had to answer, for the line that says why the connection was lost.
  std::chrono::milliseconds Unanswered() const { return unanswered_; }

 private:
  KeepAliveLimits limits_;
  Clock::time_point lastReceived_;
  std::optional<Clock::time_point> deadline_;  // a PING is out, answered by then
  std::chrono::milliseconds unanswered_{0};
  bool probeWanted_ = false;
};

}  // namespace zuvek
