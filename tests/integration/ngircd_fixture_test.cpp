// The test server itself: later suites build on it, so its promises are checked here.
#include <gtest/gtest.h>

#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

TEST(NgircdFixture, StartsOnFreePortsAndTwoUsersTalk) {
  NgircdServer server({.tls = true});
  server.Start();
  EXPECT_TRUE(server.Running());
  EXPECT_NE(server.port(), server.tlsPort());
  EXPECT_TRUE(PortAcceptsConnections(server.tlsPort()));

  RawIrcClient alice, bob;
  ASSERT_TRUE(alice.Register(server.port(), "alice")) << server.Log();
  ASSERT_TRUE(bob.Register(server.port(), "bob"));
  ASSERT_TRUE(alice.Send("PRIVMSG bob :hello there"));
  EXPECT_EQ(bob.WaitForLine("PRIVMSG"), ":alice!~raw@127.0.0.1 PRIVMSG bob :hello there");
}

TEST(NgircdFixture, PasswordIsRequiredWhenConfigured) {
  NgircdServer server({.password = "sesame"});
  server.Start();
  RawIrcClient without, with;
  EXPECT_FALSE(without.Register(server.port(), "nopass"));
  EXPECT_TRUE(with.Register(server.port(), "withpass", "sesame"));
}

TEST(NgircdFixture, TwoServersAtOnceGetDifferentPorts) {
  NgircdServer first, second;
  first.Start();
  second.Start();
  EXPECT_NE(first.port(), second.port());
  first.Stop();
  first.Stop();  // twice is harmless
  RawIrcClient user;
  EXPECT_TRUE(user.Register(second.port(), "user"));
}

}  // namespace
}  // namespace zuvek::test
