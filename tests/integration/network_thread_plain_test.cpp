// The network thread over plain TCP against a real ngircd: registration, the reader's
// events and membership table, the server's PING, closing from the user interface, a server
// that goes away, and attempts that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "integration/network_harness.h"
#include "net/traffic_counters.h"
#include "platform/text_format.h"
#include "support/loopback_socket.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

using Members = std::vector<std::u16string>;

Members Sorted(Members members) {
  std::sort(members.begin(), members.end());
  return members;
}

class PlainConnection : public ::testing::Test {
 protected:
  void StartServer(NgircdOptions options = {}) {
    server = std::make_unique<NgircdServer>(std::move(options));
    server->Start();
    harness.UseServer(u"127.0.0.1", server->port());
  }

  // Why a wait failed: what the thread last reported and what the server said.
  std::string Diagnostics() const {
    std::string types;
    for (int32_t type : harness.events.Types()) types += EventTypeName(type) + " ";
    return "events: " + types + "\nlast failure: " + harness.context.LastFailure() +
           (server ? "\nngircd log:\n" + server->Log() : "");
  }

  // Asks through bob until the server no longer lists the client: it saw the connection end.
  static bool ServerSawTheClientGo(RawIrcClient& bob) {
    return WaitUntil([&] {
      bob.Send("ISON zuvek");
      return bob.WaitForLine(" 303 ") == ":irc.zuvek.test 303 bob :";
    });
  }

  std::unique_ptr<NgircdServer> server;  // declared first: the thread ends before the server
  NetworkHarness harness;
};

TEST_F(PlainConnection, RegistersAnswersThePingJoinsAndTalks) {
  // ngircd PINGs before it registers the client, and only its PONG brings the welcome.
  StartServer({.requireAuthPing = true});
  RawIrcClient bob;
  ASSERT_TRUE(bob.Register(server->port(), "bob"));
  bob.Send("JOIN #zuvek");
  ASSERT_FALSE(bob.WaitForLine(" 366 ").empty());

  harness.StartThread();
  harness.Connect();
  const auto welcome = harness.events.WaitFor(EvWelcome);
  ASSERT_TRUE(welcome) << Diagnostics();
  const auto& events = harness.events.Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].type, EvStatus);
  EXPECT_EQ(events[0].text, u"* Connecting to 127.0.0.1 ...");
  EXPECT_EQ(events[1].type, EvRegistered);
  EXPECT_EQ(welcome->nick, "irc.zuvek.test");
  EXPECT_EQ(welcome->raw.value_or(""),
            "zuvek :Welcome to the Internet Relay Network "
            "zuvek!~zuvek_user@127.0.0.1");
  EXPECT_EQ(harness.OwnNick(), "zuvek");

  // The USER line carried the user name and the full name.
  bob.Send("WHOIS zuvek");
  EXPECT_EQ(bob.WaitForLine(" 311 "),
            ":irc.zuvek.test 311 bob zuvek ~zuvek_user 127.0.0.1 * :Zuvek Tester");

  harness.session.SendJoin("#zuvek");
  ASSERT_TRUE(harness.events.WaitFor(EvJoin, [](const RecordedEvent& e) {
    return e.nick == "zuvek" && e.raw == ":#zuvek";
  })) << Diagnostics();
  // The names reply that follows the JOIN fills the membership table.
  const Members expected = {u"@bob", u"zuvek"};
  EXPECT_TRUE(harness.events.PumpUntil([&] {
    return Sorted(harness.session.ChannelMembers("#zuvek", 65001, true)) == expected;
  })) << Diagnostics();

  bob.Send("PRIVMSG #zuvek :hello zuvek");
  const auto message = harness.events.WaitFor(EvPrivmsg);
  ASSERT_TRUE(message) << Diagnostics();
  EXPECT_EQ(message->nick, "bob");
  EXPECT_EQ(message->user, "~raw");
  EXPECT_EQ(message->target, "#zuvek");
  EXPECT_EQ(message->raw.value_or(""), ":hello zuvek");

  // Plain mode: the user interface's thread writes the command itself.
  EXPECT_GT(harness.session.SendPrivmsg("#zuvek", "hi bob"), 0);
  EXPECT_EQ(bob.WaitForLine("hi bob"), ":zuvek!~zuvek_user@127.0.0.1 PRIVMSG #zuvek :hi bob");
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u);
}

struct RegistrationCase {
  const char* name;
  std::u16string password;
  std::string expected;
};

TEST_F(PlainConnection, RegistrationLinesAreExactlyAsDesigned) {
  const RegistrationCase cases[] = {
      {"without password", u"",
       "CAP LS 302\r\nNICK zuvek\r\nUSER zuvek_user * 0 :Zuvek Tester\r\n"},
      {"with password", u"sesame",
       "CAP LS 302\r\nPASS sesame\r\nNICK zuvek\r\nUSER zuvek_user * 0 :Zuvek Tester\r\n"},
  };
  harness.StartThread();
  size_t attempt = 0;
  for (const RegistrationCase& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureServer capture;
    harness.UseServer(u"127.0.0.1", capture.port(), false, c.password);
    harness.Connect();
    ++attempt;
    ASSERT_TRUE(harness.events.WaitForCount(EvRegistered, attempt)) << Diagnostics();
    EXPECT_TRUE(
        harness.events.PumpUntil([&] { return capture.Poll().size() >= c.expected.size(); }));
    EXPECT_EQ(capture.Poll(), c.expected);
    ASSERT_TRUE(harness.Disconnect()) << Diagnostics();
    EXPECT_TRUE(harness.events.PumpUntil([&] {
      capture.Poll();
      return capture.ClientGone();
    }));
    EXPECT_EQ(capture.Poll(), c.expected) << "nothing more was sent before closing";
  }
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u);
}

TEST_F(PlainConnection, ServerPasswordDecidesTheWelcome) {
  StartServer({.password = "sesame"});
  harness.StartThread();
  struct Case {
    std::u16string password;
    bool welcomed;
  };
  // ngircd writes the IPv6 loopback address as [0::1].
  const Case cases[] = {{u"", false}, {u"wrong", false}, {u"sesame", true}};
  size_t attempt = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.password.begin(), c.password.end()));
    harness.UseServer(u"127.0.0.1", server->port(), false, c.password);
    const size_t welcomes = harness.events.Count(EvWelcome);
    const size_t losses = harness.events.Count(EvConnectionLost);
    harness.Connect();
    ++attempt;
    ASSERT_TRUE(harness.events.WaitForCount(EvRegistered, attempt)) << Diagnostics();
    if (c.welcomed) {
      ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, welcomes + 1)) << Diagnostics();
      ASSERT_TRUE(harness.Disconnect()) << Diagnostics();
    } else {
      // The server refuses with ERROR and closes; the thread reports the loss.
      ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, losses + 1)) << Diagnostics();
      EXPECT_EQ(harness.events.Count(EvWelcome), welcomes);
      const auto error = harness.events.Find(EvError);
      ASSERT_TRUE(error);
      EXPECT_NE(error->raw.value_or("").find("Access denied"), std::string::npos);
    }
  }
}

TEST_F(PlainConnection, CloseFromTheUserInterfaceEndsTheReceiveLoop) {
  StartServer();
  RawIrcClient bob;
  ASSERT_TRUE(bob.Register(server->port(), "bob"));
  harness.StartThread();

  // Disconnect: the loop ends, nothing is reported, and the thread waits for the next attempt.
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, 1)) << Diagnostics();
  bob.Send("ISON zuvek");
  EXPECT_EQ(bob.WaitForLine(" 303 "), ":irc.zuvek.test 303 bob :zuvek");
  ASSERT_TRUE(harness.Disconnect()) << Diagnostics();
  EXPECT_FALSE(harness.session.IsConnected());
  EXPECT_TRUE(ServerSawTheClientGo(bob));

  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, 2)) << Diagnostics();
  EXPECT_EQ(harness.ConnectingStatuses(), 2u);
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u) << "a requested disconnect is no loss";

  // A close the user did not ask for (a failed send, say) counts as a loss.
  harness.session.Close();
  EXPECT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1)) << Diagnostics();
}

TEST_F(PlainConnection, ServerThatGoesAwayGivesConnectionLostAndTotalsAreSaved) {
  StartServer();
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, 1)) << Diagnostics();
  ASSERT_TRUE(harness.events.WaitFor(EvMotdLine)) << Diagnostics();

  server->Kill();
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1)) << Diagnostics();
  EXPECT_FALSE(harness.session.IsConnected());
  // Saved before the loss was reported, with everything this connection received.
  EXPECT_EQ(StoredDword(u"recv"), Traffic().receivedTotal.load());
  EXPECT_EQ(StoredDword(u"send"), Traffic().sentTotal.load());
  EXPECT_GT(Traffic().receivedTotal.load(), 0u);

  // The server is back: the next attempt connects, with a fresh membership table.
  server->Restart();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, 2)) << Diagnostics();
  EXPECT_FALSE(harness.session.HasMemberTable());
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 1u);
}

TEST_F(PlainConnection, FiveFailedAttemptsGiveFiveStatusesAndFiveLosses) {
  const RefusingPort nobody;
  harness.UseServer(u"127.0.0.1", nobody.port());
  harness.StartThread();
  for (uint32_t attempt = 1; attempt <= 5; ++attempt) {
    // A mark in the totals shows that each attempt saved them.
    Traffic().sentTotal = 1000 + attempt;
    harness.Connect();
    ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, attempt)) << Diagnostics();
    EXPECT_EQ(StoredDword(u"send"), 1000 + attempt);
    EXPECT_NE(harness.context.LastFailure().find("refused"), std::string::npos)
        << harness.context.LastFailure();
    EXPECT_EQ(harness.events.Events().back().text,
              u"* Connection refused by 127.0.0.1:" + Utf8ToUtf16(std::to_string(nobody.port())));
  }
  std::vector<int32_t> expected;
  for (int i = 0; i < 5; ++i) expected.insert(expected.end(), {EvStatus, EvConnectionLost});
  EXPECT_EQ(harness.events.Types(), expected);
  for (const RecordedEvent& event : harness.events.Events()) {
    if (event.type == EvStatus) {
      EXPECT_EQ(event.text, u"* Connecting to 127.0.0.1 ...");
    }
  }
}

TEST_F(PlainConnection, HostsThatCannotBeResolvedFailTheAttempt) {
  harness.StartThread();
  // Neither needs a name server: an empty name, and empty brackets.
  const std::u16string hosts[] = {u"", u"[]"};
  size_t attempt = 0;
  for (const std::u16string& host : hosts) {
    harness.UseServer(host, 6667);
    harness.Connect();
    ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, ++attempt)) << Diagnostics();
    EXPECT_NE(harness.context.LastFailure().find("cannot resolve"), std::string::npos)
        << harness.context.LastFailure();
    EXPECT_EQ(harness.events.Events().back().text, u"* Cannot resolve " + host);
  }
  EXPECT_EQ(harness.events.Count(EvRegistered), 0u);
}

TEST_F(PlainConnection, ShutdownWhileTheThreadWaitsOnADeliveryEndsIt) {
  StartServer();
  RawIrcClient bob;
  ASSERT_TRUE(bob.Register(server->port(), "bob"));
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, 1)) << Diagnostics();
  ASSERT_TRUE(harness.events.WaitFor(EvMotdLine)) << Diagnostics();

  // The user interface stops pumping; the thread gets a message and hands it over.
  const uint32_t received = Traffic().receivedSession.load();
  bob.Send("PRIVMSG zuvek :are you there?");
  ASSERT_TRUE(WaitUntil([&] { return Traffic().receivedSession.load() > received; }));
  harness.Shutdown();  // the window is gone: the delivery fails at once and the thread ends
  EXPECT_EQ(harness.context.state.load(), NetworkState::kEnded);
  EXPECT_FALSE(harness.session.IsConnected());
  EXPECT_TRUE(ServerSawTheClientGo(bob));
}

// True while a connection from this machine to `port` waits for its SYN to be answered.
bool ConnectPendingTo(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // header
  char wanted[8];
  snprintf(wanted, sizeof wanted, "%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (remote.size() > 5 && remote.substr(remote.size() - 4) == wanted && state == "02") {
      return true;
    }
  }
  return false;
}

TEST_F(PlainConnection, DisconnectAndShutdownEndAConnectThatIsStillPending) {
  StalledListener stalled;
  harness.UseServer(u"127.0.0.1", stalled.port());
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.PumpUntil([&] { return ConnectPendingTo(stalled.port()); }))
      << Diagnostics();
  ASSERT_TRUE(harness.Disconnect()) << Diagnostics();
  EXPECT_EQ(harness.context.LastFailure(), "connect: Operation canceled");

  // The thread is free again: the next attempt starts, and nothing was reported as lost.
  harness.Connect();
  ASSERT_TRUE(harness.events.PumpUntil([&] { return harness.ConnectingStatuses() == 2; }))
      << Diagnostics();
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u);
  ASSERT_TRUE(harness.events.PumpUntil([&] { return ConnectPendingTo(stalled.port()); }));
  // Shutting down while it waits must not wait for the connect.
  harness.Shutdown();
  EXPECT_FALSE(harness.thread.joinable());
}

// A name with thirty addresses that never answer: the attempt ends at its limit, with a line
// that says so, instead of after each address's own two minutes.
TEST_F(PlainConnection, AnAttemptOverManyStallingAddressesEndsAtItsLimit) {
  const StalledListener stalled;
  harness.context.resolver = [&](const std::string&, uint16_t) {
    return std::vector<TcpAddress>(30, ResolveTcpAddresses("127.0.0.1", stalled.port())[0]);
  };
  harness.context.connectTimeout = std::chrono::milliseconds(700);
  harness.UseServer(u"blackhole.zuvek.test", stalled.port());
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1)) << Diagnostics();
  EXPECT_EQ(harness.events.Events().back().text, u"* Cannot connect to blackhole.zuvek.test:" +
                                                     Utf8ToUtf16(std::to_string(stalled.port())) +
                                                     u": " + Utf8ToUtf16(std::strerror(ETIMEDOUT)));
}

// Resolves every name to the given literals in the given order, the way a name with both an
// IPv6 and an IPv4 address would resolve.
TcpResolver ResolverOf(std::vector<std::string> literals) {
  return [literals](const std::string&, uint16_t port) {
    std::vector<TcpAddress> addresses;
    for (const std::string& literal : literals) {
      for (const TcpAddress& address : ResolveTcpAddresses(literal, port)) {
        addresses.push_back(address);
      }
    }
    return addresses;
  };
}

TEST_F(PlainConnection, IPv6LiteralsAndNamesOfBothFamilies) {
  StartServer({.listen = "::1,127.0.0.1"});
  const StalledListener stalled6(AF_INET6);
  struct Case {
    const char16_t* host;
    std::vector<std::string> resolvesTo;  // empty: the system's resolver
    bool stalledIPv6;                     // the IPv6 address is one that never answers
    const char* seenFrom;                 // the client's address in the welcome
  };
  // ngircd writes the IPv6 loopback address as [0::1].
  const Case cases[] = {
      {u"::1", {}, false, "@[0::1]"},
      {u"[::1]", {}, false, "@[0::1]"},
      {u"dual.zuvek.test", {"127.0.0.1", "::1"}, false, "@[0::1]"},
      {u"dual.zuvek.test", {"::1", "127.0.0.1"}, true, "@127.0.0.1"},
  };
  harness.StartThread();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host, c.host + std::char_traits<char16_t>::length(c.host)));
    harness.context.resolver = c.resolvesTo.empty() ? TcpResolver{} : ResolverOf(c.resolvesTo);
    harness.UseServer(c.host, server->port());
    if (c.stalledIPv6) {
      // Only the IPv6 entry points at the port that never answers.
      harness.context.resolver = [&](const std::string&, uint16_t port) {
        return std::vector<TcpAddress>{ResolveTcpAddresses("::1", stalled6.port())[0],
                                       ResolveTcpAddresses("127.0.0.1", port)[0]};
      };
    }
    const size_t welcomes = harness.events.Count(EvWelcome);
    harness.Connect();
    ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, welcomes + 1)) << Diagnostics();
    const auto& events = harness.events.Events();
    const auto welcome = std::find_if(events.rbegin(), events.rend(),
                                      [](const RecordedEvent& e) { return e.type == EvWelcome; });
    const std::string text = welcome->raw.value_or("");
    EXPECT_TRUE(text.ends_with(c.seenFrom)) << text;
    ASSERT_TRUE(harness.Disconnect()) << Diagnostics();
  }
}

}  // namespace
}  // namespace zuvek::test
