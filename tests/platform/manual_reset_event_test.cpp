#include "platform/manual_reset_event.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zuvek {
namespace {

using namespace std::chrono_literals;

// The same contract for both kinds of event.
template <typename Event>
class ManualReset : public testing::Test {};
using EventTypes = testing::Types<ManualResetEvent, PollableEvent>;
TYPED_TEST_SUITE(ManualReset, EventTypes);

TYPED_TEST(ManualReset, StaysSetForEveryWaitUntilReset) {
  TypeParam event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(1ms));
  event.Set();
  event.Set();
  event.Wait();
  EXPECT_TRUE(event.WaitFor(0ms));
  EXPECT_TRUE(event.IsSet());
  event.Reset();  // once, though it was set twice: not a counter
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.WaitFor(1ms));
  event.Reset();
  EXPECT_FALSE(event.IsSet());
}

TYPED_TEST(ManualReset, SetFromAnotherThreadReleasesEveryWaiter) {
  TypeParam event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      event.Wait();
      ++released;
    });
  }
  EXPECT_EQ(released.load(), 0);
  event.Set();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 4);
}

TEST(ManualResetEvent, CanStartSet) {
  ManualResetEvent event(true);
  EXPECT_TRUE(event.IsSet());
}

TEST(PollableEvent, IsReadableInPollOnlyWhileSet) {
  PollableEvent event;
  pollfd entry{event.Fd(), POLLIN, 0};
  EXPECT_EQ(poll(&entry, 1, 0), 0);
  event.Set();
  EXPECT_EQ(poll(&entry, 1, 0), 1);
  EXPECT_EQ(poll(&entry, 1, 0), 1);  // polling does not consume it
  event.Reset();
  EXPECT_EQ(poll(&entry, 1, 0), 0);
}

TEST(PollableEvent, WakesAPollThatAlsoWatchesOtherDescriptors) {
  PollableEvent event, other;
  std::thread setter([&] { event.Set(); });
  pollfd entries[2] = {{other.Fd(), POLLIN, 0}, {event.Fd(), POLLIN, 0}};
  ASSERT_EQ(poll(entries, 2, 10000), 1);
  EXPECT_TRUE(entries[1].revents & POLLIN);
  setter.join();
}

}  // namespace
}  // namespace zuvek
