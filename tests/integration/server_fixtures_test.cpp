// What both test servers promise alike: a kill ends every connection, and a restart comes back
// on the same port.
#include <gtest/gtest.h>

#include "support/inspircd_server.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

template <typename Server>
class ServerFixture : public testing::Test {};

using Servers = testing::Types<NgircdServer, InspircdServer>;
TYPED_TEST_SUITE(ServerFixture, Servers);

TYPED_TEST(ServerFixture, KillResetsConnectionsAndRestartKeepsThePort) {
  TypeParam server;
  server.Start();
  const uint16_t port = server.port();
  RawIrcClient user;
  ASSERT_TRUE(user.Register(port, "user"));

  server.Kill();
  EXPECT_FALSE(server.Running());
  EXPECT_EQ(user.WaitForLine("anything"), "");  // the connection ended
  EXPECT_FALSE(PortAcceptsConnections(port));

  server.Restart();
  EXPECT_EQ(server.port(), port);
  RawIrcClient again;
  EXPECT_TRUE(again.Register(port, "again"));
}

}  // namespace
}  // namespace zuvek::test
