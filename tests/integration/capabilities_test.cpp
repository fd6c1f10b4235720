// Capability negotiation against real servers: InspIRCd offers capabilities and holds the
// registration until CAP END; ngircd's CAP support is checked by every other ngircd suite,
// which register through the same negotiation.
#include <gtest/gtest.h>

#include <ctime>

#include "integration/network_harness.h"
#include "support/inspircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

TEST(CapabilitiesOnInspircd, NegotiatesWhatItSupportsAndRegisters) {
  InspircdServer server({.modules = {"cap", "ircv3", "ircv3_capnotify", "ircv3_servertime"}});
  server.Start();
  NetworkHarness harness;
  harness.UseServer(u"127.0.0.1", server.port());
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << harness.context.LastFailure() << server.Log();
  EXPECT_TRUE(harness.session.CapabilityEnabled("cap-notify"));
  EXPECT_TRUE(harness.session.CapabilityEnabled("server-time"));
}

// With server-time the server tags what it relays with the time it saw it; the event carries it.
TEST(CapabilitiesOnInspircd, ServerTimeStampsTheEventsOfRelayedLines) {
  InspircdServer server({.modules = {"cap", "ircv3", "ircv3_servertime"}});
  server.Start();
  NetworkHarness harness;
  harness.UseServer(u"127.0.0.1", server.port());
  harness.StartThread();
  const std::time_t before = std::time(nullptr);
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << harness.context.LastFailure() << server.Log();
  ASSERT_TRUE(harness.session.CapabilityEnabled("server-time"));
  RawIrcClient bob;
  ASSERT_TRUE(bob.Register(server.port(), "bob")) << server.Log();
  ASSERT_TRUE(bob.Send("PRIVMSG " + harness.OwnNick() + " :stamped"));
  const auto message = harness.events.WaitFor(EvPrivmsg);
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(message) << server.Log();
  EXPECT_EQ(message->raw, ":stamped");
  ASSERT_TRUE(message->serverTime) << "no time tag";
  // The server's clock is this machine's; a second either side for the coarse clock time() reads.
  EXPECT_GE(*message->serverTime, before - 1);
  EXPECT_LE(*message->serverTime, after + 1);
}

}  // namespace
}  // namespace zuvek::test
