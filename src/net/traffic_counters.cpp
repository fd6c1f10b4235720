#include "net/traffic_counters.h"

namespace zuvek {

TrafficCounters& Traffic() {
  static TrafficCounters counters;
  return counters;
}

// Unsigned atomic addition wraps at 2^32, as the totals are meant to.
void CountSent(uint32_t n) {
  Traffic().sentSession.fetch_add(n, std::memory_order_relaxed);
  Traffic().sentTotal.fetch_add(n, std::memory_order_relaxed);
}

void CountReceived(uint32_t n) {
  Traffic().receivedSession.fetch_add(n, std::memory_order_relaxed);
  Traffic().receivedTotal.fetch_add(n, std::memory_order_relaxed);
}

}  // namespace zuvek
