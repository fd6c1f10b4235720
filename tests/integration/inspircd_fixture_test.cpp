// The second test server: later suites build on its promises, so they are checked here.
#include <gtest/gtest.h>

#include <chrono>

#include "support/inspircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(InspircdFixture, StartsOnAFreePortAndTwoUsersTalk) {
  InspircdServer server;
  server.Start();
  EXPECT_TRUE(server.Running());

  RawIrcClient alice, bob;
  ASSERT_TRUE(alice.Register(server.port(), "alice")) << server.Log();
  ASSERT_TRUE(bob.Register(server.port(), "bob"));
  ASSERT_TRUE(alice.Send("PRIVMSG bob :hello there"));
  EXPECT_EQ(bob.WaitForLine("PRIVMSG"), ":alice!raw@127.0.0.1 PRIVMSG bob :hello there");
}

// What the reconnect tests rely on: a command before the welcome is refused, and the welcome
// comes about a second after the registration lines.
TEST(InspircdFixture, WelcomeComesLateAndEarlyCommandsAreRefused) {
  InspircdServer server;
  server.Start();
  RawIrcClient user;
  ASSERT_TRUE(user.Connect(server.port()));
  const Clock::time_point sent = Clock::now();
  ASSERT_TRUE(user.Send("NICK early") && user.Send("USER raw * 0 :Raw") && user.Send("JOIN #c"));
  EXPECT_NE(user.WaitForLine(" 451 "), "") << server.Log();
  EXPECT_NE(user.WaitForLine(" 001 "), "");
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(700));
}

TEST(InspircdFixture, LoadsTheModulesAskedFor) {
  InspircdServer server({.modules = {"cap"}});
  server.Start();
  RawIrcClient user;
  ASSERT_TRUE(user.Connect(server.port()));
  ASSERT_TRUE(user.Send("CAP LS 302"));
  EXPECT_NE(user.WaitForLine(" CAP * LS "), "") << server.Log();
}

}  // namespace
}  // namespace zuvek::test
