// The network thread over TLS against ngircd with certificates from the test authority:
// a valid certificate connects and carries traffic both ways; a wrong host name, an unknown
// authority or a server that speaks no TLS are refused, with no fallback to plain text.
#include <gtest/gtest.h>

#include <memory>

#include "integration/network_harness.h"
#include "platform/text_format.h"
#include "support/ngircd_server.h"
#include "support/raw_irc_client.h"

namespace zuvek::test {
namespace {

class SecureConnection : public ::testing::Test {
 protected:
  void StartServer(ServerCertificate certificate = ServerCertificate::kValid) {
    server = std::make_unique<NgircdServer>(NgircdOptions{.tls = true, .certificate = certificate});
    server->Start();
  }

  std::string Diagnostics() const {
    std::string types;
    for (int32_t type : harness.events.Types()) types += EventTypeName(type) + " ";
    return "events: " + types + "\nlast failure: " + harness.context.LastFailure() +
           "\nstate: " + std::to_string(static_cast<int>(harness.context.state.load())) +
           (harness.session.HasPending() ? " (commands pending)" : "") +
           (server ? "\nngircd log:\n" + server->Log() : "");
  }

  std::unique_ptr<NgircdServer> server;
  NetworkHarness harness;
};

TEST_F(SecureConnection, ValidCertificateConnectsAndCarriesTrafficBothWays) {
  StartServer();
  RawIrcClient bob;
  ASSERT_TRUE(bob.Register(server->port(), "bob"));
  bob.Send("JOIN #zuvek");
  ASSERT_FALSE(bob.WaitForLine(" 366 ").empty());

  harness.UseServer(u"localhost", server->tlsPort(), true);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << Diagnostics();
  EXPECT_EQ(harness.events.Events().front().text, u"* Connecting to localhost ...");
  EXPECT_EQ(harness.session.Mode(), SessionMode::Secure);
  // ngircd tells a TLS client its cipher in the message of the day.
  EXPECT_TRUE(harness.events.WaitFor(EvMotdLine, [](const RecordedEvent& e) {
    return e.raw.value_or("").find("Connected using Cipher") != std::string::npos;
  })) << Diagnostics();

  // Commands are queued and sent by the network thread.
  EXPECT_EQ(harness.session.SendJoin("#zuvek"), 1);
  ASSERT_TRUE(harness.events.WaitFor(EvJoin)) << Diagnostics();
  const std::vector<std::u16string> members = {u"@bob", u"zuvek"};
  EXPECT_TRUE(harness.events.PumpUntil([&] {
    auto found = harness.session.ChannelMembers("#zuvek", 65001, true);
    std::sort(found.begin(), found.end());
    return found == members;
  }));

  // Bursts in both directions arrive whole and in order: lines waiting inside the TLS library
  // are read, what the socket cannot take at once waits for the next write readiness, and
  // records stay small enough for a server that reads them piecemeal (ngircd stalls on big
  // ones until the client sends again).
  constexpr int kBurst = 200;
  const std::string padding(150, 'x');
  for (int i = 0; i < kBurst; ++i) {
    bob.Send("PRIVMSG zuvek :in " + std::to_string(i) + " " + padding);
    harness.session.SendPrivmsg("bob", "out " + std::to_string(i) + " " + padding);
  }
  ASSERT_TRUE(harness.events.WaitForCount(EvPrivmsg, kBurst)) << Diagnostics();
  int next = 0;
  for (const RecordedEvent& event : harness.events.Events()) {
    if (event.type != EvPrivmsg) continue;
    EXPECT_EQ(event.raw.value_or(""), ":in " + std::to_string(next++) + " " + padding);
  }
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_EQ(bob.WaitForLine("PRIVMSG bob :out "),
              ":zuvek!~zuvek_user@127.0.0.1 PRIVMSG bob :out " + std::to_string(i) + " " + padding)
        << Diagnostics();
  }

  // A QUIT queued right before Close still leaves before the socket closes.
  harness.context.disconnectRequested = true;
  harness.session.SendQuit("Zuvek - bye bye!");
  harness.session.Close();
  EXPECT_NE(bob.WaitForLine(" QUIT ").find("Zuvek - bye bye!"), std::string::npos);
  EXPECT_TRUE(harness.WaitUntilIdle());
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u);
}

TEST_F(SecureConnection, ServerThatGoesAwayGivesConnectionLost) {
  StartServer();
  harness.UseServer(u"localhost", server->tlsPort(), true);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << Diagnostics();
  server->Kill();
  EXPECT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1)) << Diagnostics();
  EXPECT_FALSE(harness.session.IsConnected());
}

struct CertificateCase {
  const char* name;
  ServerCertificate certificate;
  std::u16string host;
  const char* accepted;  // null: refused, with this in the failure instead
  const char* failure;
  std::u16string line;  // what the user is told before the loss line
};

TEST_F(SecureConnection, CertificatesAreCheckedAndRefusalsAreFailedAttempts) {
  const CertificateCase cases[] = {
      {"valid, by name", ServerCertificate::kValid, u"localhost", "yes", "", u""},
      {"valid, by address", ServerCertificate::kValid, u"127.0.0.1", "yes", "", u""},
      {"valid, by IPv6 address", ServerCertificate::kValid, u"::1", "yes", "", u""},
      {"valid, by bracketed IPv6 address", ServerCertificate::kValid, u"[::1]", "yes", "", u""},
      {"another host's name", ServerCertificate::kWrongHost, u"localhost", nullptr,
       "hostname mismatch", u"* Certificate refused: wrong host"},
      {"another host's, by address", ServerCertificate::kWrongHost, u"127.0.0.1", nullptr,
       "IP address mismatch", u"* Certificate refused: wrong host"},
      {"another host's, by IPv6 address", ServerCertificate::kWrongHost, u"::1", nullptr,
       "IP address mismatch", u"* Certificate refused: wrong host"},
      {"unknown authority", ServerCertificate::kUnknownCa, u"localhost", nullptr,
       "unable to get local issuer certificate", u"* Certificate refused: unknown authority"},
  };
  for (const CertificateCase& c : cases) {
    SCOPED_TRACE(c.name);
    NgircdServer caseServer({.tls = true, .certificate = c.certificate, .listen = "127.0.0.1,::1"});
    caseServer.Start();
    NetworkHarness client;
    client.UseServer(c.host, caseServer.tlsPort(), true);
    client.StartThread();
    client.Connect();
    if (c.accepted) {
      EXPECT_TRUE(client.events.WaitFor(EvWelcome)) << client.context.LastFailure();
      continue;
    }
    ASSERT_TRUE(client.events.WaitForCount(EvConnectionLost, 1)) << caseServer.Log();
    EXPECT_NE(client.context.LastFailure().find(c.failure), std::string::npos)
        << client.context.LastFailure();
    EXPECT_EQ(client.events.Events().back().text, c.line);
    EXPECT_EQ(client.events.Count(EvRegistered), 0u);
    EXPECT_FALSE(client.session.IsConnected());
    // Nothing went to the server in the clear: it never heard of the client.
    RawIrcClient bob;
    ASSERT_TRUE(bob.Register(caseServer.port(), "bob"));
    bob.Send("WHOIS zuvek");
    EXPECT_NE(bob.WaitForLine(" 401 "), "");
  }
}

TEST_F(SecureConnection, ServerOfferingOnlyTls11IsRefused) {
  server = std::make_unique<NgircdServer>(NgircdOptions{
      .tls = true, .extraConfig = "[SSL]\nCipherList = NORMAL:-VERS-ALL:+VERS-TLS1.1\n"});
  server->Start();
  harness.UseServer(u"localhost", server->tlsPort(), true);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1)) << Diagnostics();
  // The server answered with TLS 1.1, which the client does not take.
  EXPECT_NE(harness.context.LastFailure().find("unsupported protocol"), std::string::npos)
      << harness.context.LastFailure();
  EXPECT_EQ(harness.events.Count(EvRegistered), 0u);
}

TEST_F(SecureConnection, ServerThatSpeaksPlainTextIsRefusedWithoutFallback) {
  CaptureServer plain(":irc.plain.test NOTICE * :*** Looking up your hostname\r\n");
  harness.UseServer(u"localhost", plain.port(), true);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.PumpUntil([&] {
    plain.Poll();  // accepts and greets
    return harness.events.Count(EvConnectionLost) == 1;
  })) << Diagnostics();
  EXPECT_NE(harness.context.LastFailure().find("TLS handshake failed"), std::string::npos)
      << harness.context.LastFailure();
  const std::u16string told = harness.events.Events().back().text;
  const std::u16string expected =
      u"* TLS handshake with localhost:" + Utf8ToUtf16(std::to_string(plain.port())) + u" failed: ";
  EXPECT_EQ(told.substr(0, expected.size()), expected) << Utf16ToUtf8(told);
  EXPECT_GT(told.size(), expected.size());
  EXPECT_TRUE(harness.events.PumpUntil([&] {
    plain.Poll();
    return plain.ClientGone();
  }));
  // All the server got was the start of a TLS handshake: a handshake record.
  const std::string sent = plain.Poll();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], '\x16');
  EXPECT_EQ(sent.find("NICK"), std::string::npos);
  EXPECT_EQ(harness.events.Count(EvRegistered), 0u);
}

// A TLS connection to a plain IRC port: the server waits for a line that never comes.
TEST_F(SecureConnection, HandshakeWithoutAnswerEndsAfterItsTime) {
  CaptureServer silent;
  harness.context.handshakeTimeout = std::chrono::milliseconds(300);
  harness.UseServer(u"localhost", silent.port(), true);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.PumpUntil([&] {
    silent.Poll();
    return harness.events.Count(EvConnectionLost) == 1;
  })) << Diagnostics();
  EXPECT_EQ(harness.events.Events().back().text, u"* TLS handshake with localhost:" +
                                                     Utf8ToUtf16(std::to_string(silent.port())) +
                                                     u" got no answer within 15 seconds");
  EXPECT_EQ(kTlsHandshakeTimeout, std::chrono::seconds(15));
  EXPECT_EQ(harness.events.Count(EvRegistered), 0u);
}

TEST_F(SecureConnection, DisconnectAndShutdownEndAHandshakeTheServerNeverAnswers) {
  CaptureServer silent;
  harness.UseServer(u"localhost", silent.port(), true);
  harness.StartThread();
  harness.Connect();
  // The client hello arrived; no answer will come.
  ASSERT_TRUE(harness.events.PumpUntil([&] { return !silent.Poll().empty(); })) << Diagnostics();
  ASSERT_TRUE(harness.Disconnect()) << Diagnostics();
  EXPECT_EQ(harness.context.LastFailure(), "cancelled");
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u);

  CaptureServer again;
  harness.UseServer(u"localhost", again.port(), true);
  harness.Connect();
  ASSERT_TRUE(harness.events.PumpUntil([&] { return !again.Poll().empty(); })) << Diagnostics();
  harness.Shutdown();
  EXPECT_FALSE(harness.thread.joinable());
}

}  // namespace
}  // namespace zuvek::test
