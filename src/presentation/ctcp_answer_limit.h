#pragma once
// How many CTCP requests the client answers: a reflected flood (many nicknames asking at once)
// must not make the client flood the server with answers and get the user disconnected.
#include <chrono>
#include <cstddef>
#include <deque>

#include "net/send_queue.h"

namespace zuvek {

inline constexpr size_t kCtcpAnswersPerWindow = 4;
inline constexpr std::chrono::seconds kCtcpAnswerWindow{20};

// At most kCtcpAnswersPerWindow answers in any kCtcpAnswerWindow (a sliding window).
class CtcpAnswerLimit {
 public:
  enum class Verdict {
    kAnswer,
    kIgnoreAndSay,  // the first request of a flood left unanswered: say so once
    kIgnore,
  };
  // One request now; an answered one is counted.
  Verdict Request();

  // Empty: the steady clock.
  SteadyClock clock;

 private:
  std::deque<SteadyTime> answered_;
  SteadyTime lastRequest_{};
  bool ignoring_ = false;  // a flood is going on: its first ignored request was said
};

}  // namespace zuvek
