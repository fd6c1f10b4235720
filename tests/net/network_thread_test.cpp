// The network thread's steps on their own, over a socketpair; the whole thread against a real
// server is in tests/integration.
#include "net/network_thread.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "net/traffic_counters.h"
#include "platform/fd_socket.h"
#include "support/fake_event_sink.h"

namespace zuvek {
namespace {

class NetworkSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    AddIrcHandlers(session);
  }
  void TearDown() override {
    session.Close();
    if (pair[1] >= 0) close(pair[1]);
  }
  void Attach() {
    ASSERT_TRUE(session.AttachSocket(std::make_shared<FdSocket>(pair[0]), SessionMode::Plain));
  }

  int pair[2] = {-1, -1};
  test::FakeEventSink sink;
  IrcSession session{&sink};
  CPreferences prefs;
  NetworkContext context{session, prefs, &sink};
};

TEST_F(NetworkSteps, ConnectWhileConnectedFailsAtOnceAndLeavesTheConnection) {
  Attach();
  ConnectionTarget target{
      .host = "127.0.0.1", .port = 1, .nick = "zuvek", .userName = "u", .fullName = "f"};
  EXPECT_EQ(ConnectAndRegister(context, target), 1);
  EXPECT_EQ(context.LastFailure(), "already connected");
  EXPECT_TRUE(session.IsConnected());
  EXPECT_TRUE(sink.Events().empty()) << "no registration was sent";
}

TEST_F(NetworkSteps, PlainReceiveLoopFeedsTheReaderUntilThePeerCloses) {
  Attach();
  const uint32_t before = Traffic().receivedSession.load();
  const std::string lines = ":srv 001 zuvek :Welcome\r\n:srv 375 zuvek :- motd\r\n";
  ASSERT_EQ(write(pair[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  close(pair[1]);
  pair[1] = -1;
  EXPECT_EQ(ReceiveLoop(session), 1);
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(Traffic().receivedSession.load() - before, lines.size());
  const auto events = sink.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, EvWelcome);
  EXPECT_EQ(events[1].type, EvMotdStart);
}

TEST_F(NetworkSteps, ReceiveLoopWithoutAConnectionReturnsAtOnce) {
  EXPECT_EQ(ReceiveLoop(session), 1);
  EXPECT_TRUE(sink.Events().empty());
}

}  // namespace
}  // namespace zuvek
