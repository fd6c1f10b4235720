// Capability negotiation against real servers: InspIRCd offers capabilities and holds the
// registration until CAP END; ngircd's CAP support is checked by every other ngircd suite,
// which register through the same negotiation.
#include <gtest/gtest.h>

#include "integration/network_harness.h"
#include "support/inspircd_server.h"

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
  EXPECT_FALSE(harness.session.CapabilityEnabled("server-time")) << "not asked for";
}

}  // namespace
}  // namespace zuvek::test
