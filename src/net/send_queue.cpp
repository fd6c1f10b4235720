#include "net/send_queue.h"

#include <algorithm>

namespace zuvek {

void SendQueue::SetPace(SendPace pace) {
  pace.burst = std::max(pace.burst, 1);
  pace.interval = std::max(pace.interval, std::chrono::milliseconds::zero());
  pace_ = pace;
}

void SendQueue::CountSent(SteadyTime now) {
  if (Paced()) timer_ = std::max(timer_, now) + pace_.interval;
}

void SendQueue::Push(std::string_view line) {
  lines_.emplace_back(line);
  bytes_ += line.size();
}

void SendQueue::ReleaseDue(const std::function<void(std::string_view)>& send) {
  const SteadyTime now = Now();
  while (!lines_.empty() && (!Paced() || Due() <= now)) {
    const std::string line = std::move(lines_.front());
    lines_.pop_front();
    bytes_ -= line.size();
    CountSent(now);
    send(line);
  }
}

std::optional<std::chrono::milliseconds> SendQueue::UntilNext() const {
  if (lines_.empty()) return std::nullopt;
  if (!Paced()) return std::chrono::milliseconds::zero();
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(Due() - Now());
  return std::max(left, std::chrono::milliseconds::zero());
}

size_t SendQueue::Reset() {
  const size_t waiting = lines_.size();
  lines_.clear();
  bytes_ = 0;
  timer_ = {};
  lifted_ = false;
  return waiting;
}

}  // namespace zuvek
