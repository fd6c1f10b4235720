#include "presentation/ctcp_answer_limit.h"

namespace zuvek {

CtcpAnswerLimit::Verdict CtcpAnswerLimit::Request() {
  const SteadyTime now = clock ? clock() : std::chrono::steady_clock::now();
  while (!answered_.empty() && now - answered_.front() >= kCtcpAnswerWindow) {
    answered_.pop_front();
  }
  // A flood is over once a whole window has passed without a request.
  if (ignoring_ && now - lastRequest_ >= kCtcpAnswerWindow) ignoring_ = false;
  lastRequest_ = now;
  if (answered_.size() < kCtcpAnswersPerWindow) {
    answered_.push_back(now);
    return Verdict::kAnswer;
  }
  if (ignoring_) return Verdict::kIgnore;
  ignoring_ = true;
  return Verdict::kIgnoreAndSay;
}

}  // namespace zuvek
