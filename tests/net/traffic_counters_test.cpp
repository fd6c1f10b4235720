#include "net/traffic_counters.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zuvek {
namespace {

TEST(TrafficCounters, CountsFromTwoThreadsAreNotLost) {
  const uint32_t sent0 = Traffic().sentTotal, recv0 = Traffic().receivedTotal;
  const uint32_t sess0 = Traffic().sentSession;
  std::thread ui([] { for (int i = 0; i < 100000; ++i) CountSent(3); });
  std::thread net([] { for (int i = 0; i < 100000; ++i) { CountSent(1); CountReceived(2); } });
  ui.join();
  net.join();
  EXPECT_EQ(Traffic().sentTotal - sent0, 400000u);
  EXPECT_EQ(Traffic().sentSession - sess0, 400000u);
  EXPECT_EQ(Traffic().receivedTotal - recv0, 200000u);
}

TEST(TrafficCounters, WrapAroundAt32Bits) {
  Traffic().receivedTotal = 0xFFFFFFF0u;
  CountReceived(0x20);
  EXPECT_EQ(Traffic().receivedTotal.load(), 0x10u);
}

}  // namespace
}  // namespace zuvek
