// Strict transport security on the network thread: InspIRCd's plain port sends the client to
// TLS (on ngircd, the test's TLS server); a TLS server's policy is kept, renewed when the
// connection ends and removed by duration=0; a plain entry under a policy connects over TLS
// until the policy expires; and a TLS failure under a policy or an upgrade never falls back to
// plain.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>

#include "integration/network_harness.h"
#include "net/sts_policy.h"
#include "platform/text_format.h"
#include "support/inspircd_server.h"
#include "support/loopback_socket.h"
#include "support/ngircd_server.h"

namespace zuvek::test {
namespace {

constexpr int64_t kStart = 1'800'000'000;

// The status lines that said a plain entry went to TLS.
std::vector<std::u16string> StsLines(const NetworkHarness& harness) {
  std::vector<std::u16string> lines;
  for (const RecordedEvent& event : harness.events.Events()) {
    if (event.type == EvStatus && event.text.starts_with(u"* Strict transport security")) {
      lines.push_back(event.text);
    }
  }
  return lines;
}

std::u16string StsLine(uint16_t port) {
  return u"* Strict transport security: connecting over TLS to localhost:" +
         Utf8ToUtf16(std::to_string(port));
}

class StrictTransportSecurity : public ::testing::Test {
 protected:
  StrictTransportSecurity() {
    harness.context.clock = [this] { return now.load(); };
  }

  std::string Diagnostics() const {
    std::string types;
    for (int32_t type : harness.events.Types()) types += EventTypeName(type) + " ";
    return "events: " + types + "\nlast failure: " + harness.context.LastFailure();
  }

  std::vector<std::u16string> StsLines() const { return test::StsLines(harness); }

  std::atomic<int64_t> now{kStart};
  NetworkHarness harness;
};

// InspIRCd advertises sts only for a port it has a TLS listener on. Its TLS module crashes when
// stopped, so it gets a listener marked TLS on 127.0.0.2 that nobody uses, on the port where
// ngircd listens for TLS on 127.0.0.1: the client, sent there by InspIRCd, lands on ngircd.
TEST_F(StrictTransportSecurity, InspircdPlainPortSendsTheClientToTlsAtOnce) {
  NgircdServer tls({.tls = true});
  tls.Start();
  const std::string tlsPort = std::to_string(tls.tlsPort());
  InspircdServer plain(
      {.modules = {"cap", "ircv3_sts"},
       .extraConfig = "<bind address=\"127.0.0.2\" port=\"" + tlsPort +
                      "\" type=\"clients\" ssl=\"gnutls\">\n<sts host=\"localhost\" port=\"" +
                      tlsPort + "\" duration=\"300\">\n"});
  plain.Start();

  harness.UseServer(u"localhost", plain.port(), false);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << Diagnostics() << plain.Log() << tls.Log();
  EXPECT_EQ(harness.session.Mode(), SessionMode::Secure);
  // ngircd tells a TLS client its cipher in the message of the day.
  EXPECT_TRUE(harness.events.WaitFor(EvMotdLine, [](const RecordedEvent& e) {
    return e.raw.value_or("").find("Connected using Cipher") != std::string::npos;
  })) << Diagnostics();
  EXPECT_EQ(StsLines(), std::vector{StsLine(tls.tlsPort())});
  EXPECT_EQ(harness.ConnectingStatuses(), 2u);
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u);
  // ngircd has no policy to give, so none is kept: the upgrade holds for this run only.
  EXPECT_EQ(FindStsPolicy("localhost", now), std::nullopt);
}

// The plain server hands the client to a TLS server whose policy is then kept with the port
// the client used; the policy counts its duration again from the end of the connection.
TEST_F(StrictTransportSecurity, UpgradedConnectionKeepsThePolicyAndRenewsItAtTheEnd) {
  TlsLineServer tls(":irc.zuvek.test CAP * LS :cap-notify sts=duration=300,preload\r\n");
  CaptureServer plain(":irc.zuvek.test CAP * LS :sts=port=" + std::to_string(tls.port()) +
                      ",duration=999\r\n");
  harness.UseServer(u"localhost", plain.port(), false);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.PumpUntil([&] {
    plain.Poll();
    return FindStsPolicy("localhost", now).has_value();
  })) << Diagnostics();
  EXPECT_EQ(FindStsPolicy("localhost", now), (StsPolicy{tls.port(), kStart + 300}));
  // The plain server got the registration lines, then was left without an answer.
  EXPECT_TRUE(harness.events.PumpUntil([&] { return plain.Poll(), plain.ClientGone(); }));
  const std::string plainWire = plain.Poll();
  EXPECT_TRUE(plainWire.starts_with("CAP LS 302\r\nNICK zuvek\r\n")) << plainWire;
  EXPECT_EQ(plainWire.find("CAP END"), std::string::npos) << plainWire;
  EXPECT_EQ(plainWire.find("QUIT"), std::string::npos) << plainWire;
  // The TLS server is asked for what the client supports, never for sts.
  EXPECT_TRUE(harness.events.PumpUntil(
      [&] { return tls.Received().find("CAP REQ :cap-notify\r\n") != std::string::npos; }))
      << tls.Received();
  EXPECT_EQ(tls.Received().find("sts"), std::string::npos);
  EXPECT_EQ(harness.events.Count(EvConnectionLost), 0u);

  now = kStart + 100;
  tls.Hangup();
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1)) << Diagnostics();
  EXPECT_EQ(FindStsPolicy("localhost", now), (StsPolicy{tls.port(), kStart + 400}));
}

TEST_F(StrictTransportSecurity, DurationZeroOnATlsConnectionRemovesThePolicy) {
  TlsLineServer tls(":irc.zuvek.test CAP * LS :sts=duration=0\r\n");
  ASSERT_TRUE(StoreStsPolicy("localhost", tls.port(), 300, now));
  harness.UseServer(u"LOCALHOST", tls.port(), true);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.PumpUntil([&] { return !FindStsPolicy("localhost", now); }))
      << Diagnostics();
  // A TLS entry is not told about the policy: it connects over TLS anyway.
  EXPECT_TRUE(StsLines().empty());
}

TEST_F(StrictTransportSecurity, PolicyThatCannotBeSavedIsTold) {
  TlsLineServer tls(":irc.zuvek.test CAP * LS :sts=duration=300\r\n");
  harness.UseServer(u"localhost", tls.port(), true);
  // The settings folder would have to be made inside a file.
  const std::string file = harness.settingsFolder.path() + "/file";
  ASSERT_TRUE(std::ofstream(file).good());
  setenv("XDG_CONFIG_HOME", (file + "/config").c_str(), 1);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.PumpUntil([&] { return !StsLines().empty(); })) << Diagnostics();
  EXPECT_EQ(StsLines(), std::vector<std::u16string>{
                            u"* Strict transport security: the policy of localhost could not be "
                            u"saved"});
}

// A kept policy sends a plain entry to TLS on the policy's port until it expires; then the
// entry connects in plain again and the policy is gone.
TEST_F(StrictTransportSecurity, PlainEntryGoesToTlsUntilThePolicyExpires) {
  NgircdServer server({.tls = true});
  server.Start();
  ASSERT_TRUE(StoreStsPolicy("localhost", server.tlsPort(), 300, now));
  harness.UseServer(u"localhost", server.port(), false);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << Diagnostics();
  EXPECT_EQ(harness.session.Mode(), SessionMode::Secure);
  EXPECT_EQ(StsLines(), std::vector{StsLine(server.tlsPort())});
  ASSERT_TRUE(harness.Disconnect());

  now = kStart + 300;
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvWelcome, 2)) << Diagnostics();
  EXPECT_EQ(harness.session.Mode(), SessionMode::Plain);
  EXPECT_EQ(StsLines().size(), 1u);
  EXPECT_EQ(FindStsPolicy("localhost", kStart), std::nullopt);
}

// Under a kept policy, and after an upgrade, a TLS port that cannot be had is a failed attempt
// like any other, and the next attempt is TLS again: the plain port is never tried.
TEST(StrictTransportSecurityFailure, TlsFailureNeverFallsBackToPlain) {
  std::atomic<int64_t> now{kStart};
  RefusingPort refusing;
  const std::string upgrade =
      ":irc.zuvek.test CAP * LS :sts=port=" + std::to_string(refusing.port()) + "\r\n";
  struct Case {
    const char* name;
    bool kept;  // a policy in the settings, else an upgrade from the plain port
  } cases[] = {{"kept policy", true}, {"upgrade from the plain port", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkHarness harness;
    harness.context.clock = [&] { return now.load(); };
    if (c.kept) {
      ASSERT_TRUE(StoreStsPolicy("localhost", refusing.port(), 300, now));
    }
    CaptureServer plain(c.kept ? "" : upgrade);
    harness.UseServer(u"localhost", plain.port(), false);
    harness.StartThread();
    harness.Connect();
    ASSERT_TRUE(harness.events.PumpUntil([&] {
      plain.Poll();
      return harness.events.Count(EvConnectionLost) == 1;
    })) << harness.context.LastFailure();
    EXPECT_NE(harness.context.LastFailure().find("refused"), std::string::npos)
        << harness.context.LastFailure();
    EXPECT_EQ(plain.ClientConnected(), !c.kept);

    // The reconnect timer's attempt.
    harness.Connect();
    ASSERT_TRUE(harness.events.PumpUntil([&] {
      plain.Poll();
      return harness.events.Count(EvConnectionLost) == 2;
    })) << harness.context.LastFailure();
    EXPECT_NE(harness.context.LastFailure().find("refused"), std::string::npos)
        << harness.context.LastFailure();
    EXPECT_EQ(StsLines(harness), std::vector(2, StsLine(refusing.port())));
    EXPECT_EQ(harness.events.Count(EvRegistered), c.kept ? 0u : 1u);
    ASSERT_TRUE(StoreStsPolicy("localhost", refusing.port(), 0, now));
  }
}

}  // namespace
}  // namespace zuvek::test
