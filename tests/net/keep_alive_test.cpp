// The keep-alive's timekeeping with the real limits, on a clock the test moves: when the PING
// goes out, when the connection is given up, and how long the line says the server was asked.
#include "net/keep_alive.h"

#include <gtest/gtest.h>

namespace zuvek {
namespace {

using namespace std::chrono_literals;
using Step = KeepAlive::Step;

class KeepAliveClock : public ::testing::Test {
 protected:
  KeepAlive::Clock::time_point At(std::chrono::milliseconds offset) const { return start + offset; }
  KeepAlive::Clock::time_point start = KeepAlive::Clock::now();
  KeepAlive alive{KeepAliveLimits{}, start};
};

TEST_F(KeepAliveClock, SixtySecondsOfSilenceAskOnceAndSixtyMoreGiveUp) {
  EXPECT_EQ(alive.Check(At(59999ms)), Step::kNone);
  EXPECT_EQ(alive.NextCheck(), At(60s));
  EXPECT_EQ(alive.Check(At(60s)), Step::kPing);
  EXPECT_EQ(alive.Check(At(61s)), Step::kNone) << "one PING, not one per check";
  EXPECT_EQ(alive.NextCheck(), At(120s));
  EXPECT_EQ(alive.Check(At(120s)), Step::kLost);
  EXPECT_EQ(alive.Unanswered(), 120s);
}

TEST_F(KeepAliveClock, AnythingReceivedAnswersAndStartsTheSilenceAgain) {
  EXPECT_EQ(alive.Check(At(60s)), Step::kPing);
  alive.Received(At(100s));
  EXPECT_EQ(alive.Check(At(159s)), Step::kNone);
  EXPECT_EQ(alive.Check(At(160s)), Step::kPing);
}

TEST_F(KeepAliveClock, AProbeAsksAtOnceAndGivesTenSeconds) {
  alive.Received(At(30s));
  alive.Probe();
  EXPECT_EQ(alive.NextCheck(), KeepAlive::Clock::time_point::min());
  EXPECT_EQ(alive.Check(At(31s)), Step::kPing);
  EXPECT_EQ(alive.Check(At(40999ms)), Step::kNone);
  EXPECT_EQ(alive.Check(At(41s)), Step::kLost);
  EXPECT_EQ(alive.Unanswered(), 10s);
}

// A probe while a PING of the silence is out shortens the wait; a later one never lengthens it.
TEST_F(KeepAliveClock, AProbeNeverPutsOffAnEarlierDeadline) {
  EXPECT_EQ(alive.Check(At(60s)), Step::kPing);
  alive.Probe();
  EXPECT_EQ(alive.Check(At(70s)), Step::kPing);
  EXPECT_EQ(alive.NextCheck(), At(80s));
  alive.Probe();
  EXPECT_EQ(alive.Check(At(75s)), Step::kPing);
  EXPECT_EQ(alive.NextCheck(), At(80s));
  EXPECT_EQ(alive.Check(At(80s)), Step::kLost);
  EXPECT_EQ(alive.Unanswered(), 10s);
}

}  // namespace
}  // namespace zuvek
