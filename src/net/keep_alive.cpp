#include "net/keep_alive.h"

#include <algorithm>

namespace zuvek {

void KeepAlive::Received(Clock::time_point now) {
  lastReceived_ = now;
  deadline_.reset();
}

KeepAlive::Step KeepAlive::Check(Clock::time_point now) {
  if (probeWanted_) {
    probeWanted_ = false;
    const Clock::time_point by = now + limits_.probeAnswer;
    if (!deadline_ || by < *deadline_) {
      deadline_ = by;
      unanswered_ = limits_.probeAnswer;
    }
    return Step::kPing;
  }
  if (deadline_) return now >= *deadline_ ? Step::kLost : Step::kNone;
  if (now - lastReceived_ < limits_.silence) return Step::kNone;
  deadline_ = now + limits_.answer;
  unanswered_ = limits_.silence + limits_.answer;
  return Step::kPing;
}

KeepAlive::Clock::time_point KeepAlive::NextCheck() const {
  if (probeWanted_) return Clock::time_point::min();
  return deadline_ ? *deadline_ : lastReceived_ + limits_.silence;
}

}  // namespace zuvek
