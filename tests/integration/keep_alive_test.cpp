// A server that falls silent with its socket open: after a silence the network thread asks it
// with a PING, and a connection that gives no answer in time is lost with a line saying why;
// a probe (the machine resumed, the network changed) asks at once with a shorter limit. An
// answer, from a scripted server or from a real ngircd, keeps the connection. The limits are
// milliseconds here.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "integration/network_harness.h"
#include "net/traffic_counters.h"
#include "platform/text_format.h"
#include "support/ngircd_server.h"

namespace zuvek::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPing = "PING :zuvek-keepalive\r\n";
constexpr std::u16string_view kNoAnswer = u"* No answer from the server for ";

size_t Pings(const std::string& received) {
  size_t count = 0;
  for (size_t at = received.find(kPing); at != std::string::npos;
       at = received.find(kPing, at + 1)) {
    ++count;
  }
  return count;
}

class SilentServer : public ::testing::Test {
 protected:
  // Connects to a scripted server that welcomes the client and then says nothing more.
  void ConnectToSilentServer() {
    harness.UseServer(u"127.0.0.1", server.port());
    harness.StartThread();
    harness.Connect();
    ASSERT_TRUE(harness.events.PumpUntil([&] {
      server.Poll();
      return harness.events.Count(EvWelcome) == 1;
    }));
  }

  // Pumps until the server has seen `count` PINGs; each gets an answer when `answer` is set.
  bool ServerSeesPings(size_t count, bool answer) {
    size_t answered = 0;
    return harness.events.PumpUntil([&] {
      const size_t seen = Pings(server.Poll());
      for (; answer && answered < seen; ++answered) {
        server.Send(":irc.silent.test PONG irc.silent.test :zuvek-keepalive\r\n");
      }
      return seen >= count || harness.events.Count(EvConnectionLost) > 0;
    }) && harness.events.Count(EvConnectionLost) == 0;
  }

  // The loss, its line, and the server's side closed.
  void ExpectLostForNoAnswer() {
    const auto lost = harness.events.WaitFor(EvConnectionLost);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->text.substr(0, kNoAnswer.size()), kNoAnswer) << Utf16ToUtf8(lost->text);
    EXPECT_FALSE(harness.session.IsConnected());
    EXPECT_TRUE(harness.events.PumpUntil([&] {
      server.Poll();
      return server.ClientGone();
    }));
  }

  CaptureServer server{":irc.silent.test 001 zuvek :Welcome\r\n"};
  NetworkHarness harness;
};

TEST_F(SilentServer, ASilentServerIsAskedOnceAndTheUnansweredConnectionIsLost) {
  harness.context.keepAlive.silence = 50ms;
  harness.context.keepAlive.answer = 300ms;
  ConnectToSilentServer();
  ASSERT_TRUE(ServerSeesPings(1, false));
  ExpectLostForNoAnswer();
  EXPECT_EQ(Pings(server.Poll()), 1u) << "one question, then the connection is given up";
}

TEST_F(SilentServer, AnsweredPingsKeepTheConnectionAndTheirAnswersShowNothing) {
  harness.context.keepAlive.silence = 20ms;
  harness.context.keepAlive.answer = 5s;
  ConnectToSilentServer();
  EXPECT_TRUE(ServerSeesPings(5, true));
  EXPECT_TRUE(harness.session.IsConnected());
  EXPECT_FALSE(harness.events.Find(EvStatus, [](const RecordedEvent& event) {
    return event.raw.value_or("").find("zuvek-keepalive") != std::string::npos;
  })) << "an answer to the client's own PING became a line";
}

// After a resume or a change of network: at once, with the short limit, and a long silence
// limit that plays no part.
TEST_F(SilentServer, AProbeAsksAtOnceAndAnUnansweredOneLosesTheConnection) {
  harness.context.keepAlive.probeAnswer = 200ms;
  ConnectToSilentServer();
  RequestKeepAliveProbe(harness.context);
  ASSERT_TRUE(ServerSeesPings(1, false));
  ExpectLostForNoAnswer();
}

TEST_F(SilentServer, AnAnsweredProbeKeepsTheConnection) {
  harness.context.keepAlive.probeAnswer = 100ms;
  ConnectToSilentServer();
  for (size_t probe = 1; probe <= 3; ++probe) {
    RequestKeepAliveProbe(harness.context);
    ASSERT_TRUE(ServerSeesPings(probe, true));
  }
  // Well past the probe's limit: still there.
  EXPECT_FALSE(harness.events.WaitForCount(EvConnectionLost, 1, 300ms));
  EXPECT_TRUE(harness.session.IsConnected());
}

// A probe asked for while no connection is up is not kept for the next one.
TEST_F(SilentServer, AProbeWithoutAConnectionIsForgotten) {
  harness.context.keepAlive.probeAnswer = 100ms;
  RequestKeepAliveProbe(harness.context);
  ConnectToSilentServer();
  EXPECT_FALSE(harness.events.WaitForCount(EvConnectionLost, 1, 300ms));
  EXPECT_EQ(Pings(server.Poll()), 0u);
}

// ngircd answers each PING: an idle connection with short limits stays up, and the client's
// own questions go out all the while.
TEST(KeepAliveNgircd, AnIdleConnectionToARealServerStaysUp) {
  NgircdServer server;
  server.Start();
  NetworkHarness harness;
  harness.context.keepAlive.silence = 20ms;
  harness.context.keepAlive.answer = 5s;
  harness.UseServer(u"127.0.0.1", server.port());
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << harness.context.LastFailure();
  const uint32_t sent = Traffic().sentSession.load();
  // Only the PINGs are sent while idle.
  ASSERT_TRUE(harness.events.PumpUntil(
      [&] { return Traffic().sentSession.load() >= sent + 10 * kPing.size(); }));
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u) << server.Log();
  EXPECT_TRUE(harness.session.IsConnected());
  EXPECT_FALSE(harness.events.Find(EvStatus, [](const RecordedEvent& event) {
    return event.raw.value_or("").find("zuvek-keepalive") != std::string::npos;
  }));
}

}  // namespace
}  // namespace zuvek::test
