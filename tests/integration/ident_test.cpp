// Ident with the network thread: the responder follows the settings at each attempt, and a
// real ngircd asks the client's port 113 and shows the answer as the user's name.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <optional>

#include "integration/network_harness.h"
#include "support/loopback_socket.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

// Queries while the test's thread goes on handling the responder's events; retries while
// the responder is not listening yet.
std::optional<std::string> AnswerTo(NetworkHarness& harness, uint16_t port,
                                    const std::string& query) {
  std::optional<std::string> reply;
  harness.events.PumpUntil([&] {
    auto pending = std::async(std::launch::async, [&] { return QueryLoopback(port, query); });
    harness.events.PumpUntil(
        [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    reply = pending.get();
    return reply.has_value();
  });
  return reply;
}

// Takes the network thread's next connection on `listener`; -1 if none came.
int AcceptAttempt(NetworkHarness& harness, int listener) {
  if (!harness.events.PumpUntil([&] { return harness.context.state == NetworkState::kConnected; })) {
    return -1;
  }
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// The query a server asks about its connection `fd` to the client: "<our port>, <its port>".
std::string QueryAbout(int fd) {
  sockaddr_in client{}, server{};
  socklen_t clientSize = sizeof client, serverSize = sizeof server;
  getpeername(fd, reinterpret_cast<sockaddr*>(&client), &clientSize);
  getsockname(fd, reinterpret_cast<sockaddr*>(&server), &serverSize);
  return std::to_string(ntohs(client.sin_port)) + ", " + std::to_string(ntohs(server.sin_port));
}

TEST(IdentWithNetworkThread, EachAttemptStartsAFreshResponderForItsConnection) {
  NetworkHarness harness;
  const uint16_t identPort = FreeLoopbackPort();
  uint16_t serverPort = 0;
  const int listener = ListenOnLoopback(4, serverPort);
  ASSERT_GE(listener, 0);
  harness.UseServer(u"127.0.0.1", serverPort);
  harness.prefs.SetIdentEnabled(1);
  harness.prefs.SetIdentPort(identPort);
  harness.prefs.SetIdentUserId(u"first");
  harness.StartThread();

  harness.Connect();
  int connection = AcceptAttempt(harness, listener);
  ASSERT_GE(connection, 0);
  std::string query = QueryAbout(connection);
  // The responder answers for this connection, with the settings it started with.
  EXPECT_EQ(AnswerTo(harness, identPort, query + "\r\n"), query + " : USERID : UNIX : first\r\n");
  harness.prefs.SetIdentUserId(u"second");
  EXPECT_EQ(AnswerTo(harness, identPort, query + "\r\n"), query + " : USERID : UNIX : first\r\n");
  EXPECT_EQ(AnswerTo(harness, identPort, "1, 2\r\n"), "1, 2 : ERROR : NO-USER\r\n");
  close(connection);
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1));
  // The connection is gone: nobody to name any more.
  EXPECT_EQ(AnswerTo(harness, identPort, query + "\r\n"), query + " : ERROR : NO-USER\r\n");

  harness.Connect();
  connection = AcceptAttempt(harness, listener);
  ASSERT_GE(connection, 0);
  query = QueryAbout(connection);
  EXPECT_EQ(AnswerTo(harness, identPort, query + "\r\n"), query + " : USERID : UNIX : second\r\n");

  harness.prefs.SetIdentEnabled(0);
  close(connection);
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 2));
  harness.Connect();
  connection = AcceptAttempt(harness, listener);
  ASSERT_GE(connection, 0);
  EXPECT_FALSE(PortAcceptsConnections(identPort)) << "turned off at the next attempt";
  // Each reply's event follows the querier's end of the stream.
  EXPECT_TRUE(harness.events.WaitForCount(EvIdentReply, 5));
  close(connection);
  close(listener);
}

// Port 113 is privileged, and only one test may hold it at a time.
bool CanListenOnIdentPort() {
  if (geteuid() != 0) return false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(113);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

TEST(IdentWithNgircd, ServerAsksPort113AndShowsTheConfiguredUserId) {
  if (!CanListenOnIdentPort()) GTEST_SKIP() << "needs root and a free port 113";
  struct Case {
    bool dns;
    bool asked;
    const char* user;  // the user and host parts of the WHOIS reply
    const char* host;
  };
  // ngircd runs its ident lookup only together with its DNS lookup.
  const Case cases[] = {{true, true, "zuvekid", "localhost"},
                        {false, false, "~zuvek_user", "127.0.0.1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dns ? "DNS = yes" : "DNS = no");
    NgircdServer server({.ident = true, .dns = c.dns});
    server.Start();
    // Registered first: the server asks port 113 about this user too, before our responder
    // runs, and this thread cannot handle responder events while it waits for bob.
    RawIrcClient bob;
    ASSERT_TRUE(bob.Register(server.port(), "bob"));
    NetworkHarness harness;
    harness.UseServer(u"127.0.0.1", server.port());
    harness.prefs.SetIdentEnabled(1);
    harness.prefs.SetIdentPort(113);
    harness.prefs.SetIdentUserId(u"zuvekid");
    harness.StartThread();
    harness.Connect();
    ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << harness.context.LastFailure() << server.Log();

    harness.session.SendWhois("zuvek");
    const auto whois = harness.events.WaitFor(EvWhoisUser);
    ASSERT_TRUE(whois) << server.Log();
    const std::string shown = std::string(c.user) + " " + c.host + " * :Zuvek Tester";
    EXPECT_EQ(whois->raw.value_or(""), "zuvek zuvek " + shown);
    bob.Send("WHOIS zuvek");
    EXPECT_EQ(bob.WaitForLine(" 311 "), ":irc.zuvek.test 311 bob zuvek " + shown);

    if (c.asked) {
      const auto request = harness.events.Find(EvIdentRequest);
      ASSERT_TRUE(request);
      // "<our port>, <the server's port>": the connection being asked about.
      EXPECT_NE(request->raw.value_or("").find(", " + std::to_string(server.port())),
                std::string::npos)
          << request->raw.value_or("");
      const auto reply = harness.events.WaitFor(EvIdentReply);
      ASSERT_TRUE(reply);
      EXPECT_NE(reply->raw.value_or("").find(" : USERID : UNIX : zuvekid"), std::string::npos)
          << reply->raw.value_or("");
    } else {
      // Registration completed without a lookup, so none is coming.
      EXPECT_EQ(harness.events.Count(EvIdentRequest), 0u);
    }
  }
}

}  // namespace
}  // namespace zuvek::test
