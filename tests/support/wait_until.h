#pragma once
// Waiting for a condition in tests, instead of sleeping for a fixed time.
#include <chrono>
#include <thread>

namespace zuvek::test {

// Generous by default: the suites run in parallel on small, loaded machines.
inline constexpr std::chrono::milliseconds kWaitTimeout{10000};

// Checks `condition` every few milliseconds until it holds or `timeout` has passed;
// returns its last result.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = kWaitTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace zuvek::test
