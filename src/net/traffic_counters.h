#pragma once
// Bytes exchanged with IRC servers, this run and over all runs; updated from two threads.
#include <atomic>
#include <cstdint>

namespace zuvek {

struct TrafficCounters {
  std::atomic<uint32_t> sentTotal{0};
  std::atomic<uint32_t> receivedTotal{0};
  std::atomic<uint32_t> sentSession{0};
  std::atomic<uint32_t> receivedSession{0};
};

// The program's one set of counters.
TrafficCounters& Traffic();

void CountSent(uint32_t n);
void CountReceived(uint32_t n);

}  // namespace zuvek
