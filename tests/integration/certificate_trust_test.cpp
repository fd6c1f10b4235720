// Certificates the user decides on: what a refused certificate shows, which refusals may be
// trusted, and a trusted (pinned) certificate accepted while it is the one the server shows.
// First the network thread against the TLS test server, one case per certificate kind and
// pin; then the whole window against InspIRCd: refused, trusted, connected, changed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/main_window.h"
#include "integration/network_harness.h"
#include "integration/window_on_inspircd.h"
#include "platform/text_format.h"
#include "store/cert_pins.h"
#include "support/expected_lines.h"
#include "support/test_pki.h"
#include "support/tls_test_server.h"

namespace zuvek::test {
namespace {

using Kind = CertificateRefusalKind;

// Which certificate is trusted for the server before the attempt.
enum class Pin { kNone, kShown, kAnother };

struct TrustCase {
  const char* name;
  ServerCertificate shown;
  Pin pin;
  std::u16string host;  // "other.zuvek.test" resolves to 127.0.0.1 but is named by no certificate
  Kind refused;         // kNone: accepted
  const char16_t* line;  // what the user is told before the loss line; null when accepted
};

const TrustCase kTrustCases[] = {
    {"valid", ServerCertificate::kValid, Pin::kNone, u"localhost", Kind::kNone, nullptr},
    {"valid, another pinned: the pin decides", ServerCertificate::kValid, Pin::kAnother,
     u"localhost", Kind::kNotPinned,
     u"* Certificate refused: not the certificate trusted for this server"},
    {"known authority, wrong host", ServerCertificate::kWrongHost, Pin::kNone, u"localhost",
     Kind::kWrongHost, u"* Certificate refused: wrong host"},
    {"unknown authority", ServerCertificate::kUnknownCa, Pin::kNone, u"localhost",
     Kind::kUnknownAuthority, u"* Certificate refused: unknown authority"},
    {"unknown authority, pinned", ServerCertificate::kUnknownCa, Pin::kShown, u"localhost",
     Kind::kNone, nullptr},
    {"self-signed", ServerCertificate::kSelfSigned, Pin::kNone, u"127.0.0.1", Kind::kSelfSigned,
     u"* Certificate refused: self-signed"},
    {"self-signed, pinned", ServerCertificate::kSelfSigned, Pin::kShown, u"127.0.0.1",
     Kind::kNone, nullptr},
    {"self-signed, another pinned", ServerCertificate::kSelfSignedOther, Pin::kAnother,
     u"localhost", Kind::kNotPinned,
     u"* Certificate refused: not the certificate trusted for this server"},
    // A bouncer reached by an address or name its own certificate does not carry.
    {"self-signed, not for this name", ServerCertificate::kSelfSigned, Pin::kNone,
     u"other.zuvek.test", Kind::kSelfSigned, u"* Certificate refused: self-signed"},
    {"self-signed, pinned, not for this name", ServerCertificate::kSelfSigned, Pin::kShown,
     u"other.zuvek.test", Kind::kNone, nullptr},
    {"unknown authority, not for this name", ServerCertificate::kUnknownCa, Pin::kNone,
     u"other.zuvek.test", Kind::kUnknownAuthority, u"* Certificate refused: unknown authority"},
    {"expired", ServerCertificate::kExpired, Pin::kNone, u"localhost", Kind::kExpired,
     u"* Certificate refused: expired"},
    {"expired, not for this name: a known authority's word on the name counts",
     ServerCertificate::kExpired, Pin::kNone, u"other.zuvek.test", Kind::kWrongHost,
     u"* Certificate refused: wrong host"},
    {"expired, pinned", ServerCertificate::kExpired, Pin::kShown, u"localhost", Kind::kNone,
     nullptr},
};

TEST(CertificateTrust, EachKindAndPinIsAcceptedOrRefusedWithWhatItSays) {
  for (const TrustCase& c : kTrustCases) {
    SCOPED_TRACE(c.name);
    TlsTestServer server("", c.shown);
    NetworkHarness client;
    client.context.resolver = [](const std::string&, uint16_t port) {
      return ResolveTcpAddresses("127.0.0.1", port);
    };
    const std::string host = Utf16ToUtf8(c.host);
    const std::string shown = PrintedFingerprint(TestServerCertificate(c.shown));
    const std::string another = PrintedFingerprint(TestPki::Get().selfSigned) == shown
                                    ? PrintedFingerprint(TestPki::Get().selfSignedOther)
                                    : PrintedFingerprint(TestPki::Get().selfSigned);
    if (c.pin != Pin::kNone) {
      ASSERT_TRUE(StoreCertPin(host, server.port(), c.pin == Pin::kShown ? shown : another));
    }
    client.UseServer(c.host, server.port(), true);
    client.StartThread();
    client.Connect();

    if (c.refused == Kind::kNone) {
      ASSERT_TRUE(client.events.PumpUntil([&] {
        return server.Received().find("NICK zuvek\r\n") != std::string::npos;
      })) << client.context.LastFailure();
      EXPECT_EQ(server.Accepted(), 1);
      EXPECT_EQ(client.context.LastRefusedCertificate().kind, Kind::kNone);
      continue;
    }
    ASSERT_TRUE(client.events.WaitForCount(EvConnectionLost, 1)) << client.context.LastFailure();
    EXPECT_EQ(client.events.Events().back().text, c.line);
    EXPECT_EQ(client.context.finalFailure.load(), FinalFailure::kCertificateRefused);
    const RefusedCertificate refused = client.context.LastRefusedCertificate();
    EXPECT_EQ(refused.kind, c.refused);
    EXPECT_EQ(MayTrust(refused.kind), c.refused == Kind::kUnknownAuthority ||
                                          c.refused == Kind::kSelfSigned ||
                                          c.refused == Kind::kExpired);
    EXPECT_EQ(refused.host, host);
    EXPECT_EQ(refused.port, server.port());
    EXPECT_EQ(refused.details.fingerprint, shown);
    EXPECT_EQ(refused.pinnedFingerprint,
              c.pin == Pin::kNone ? "" : c.pin == Pin::kShown ? shown : another);
    EXPECT_NE(refused.details.subject.find("CN="), std::string::npos) << refused.details.subject;
    EXPECT_EQ(server.Accepted(), 0);
    EXPECT_EQ(server.Received(), "");
  }
}

// What the details say, read back from the certificates themselves: the server's own texts,
// with their control and direction characters made harmless.
TEST(CertificateTrust, DetailsAreTheCertificatesOwnMadeSafeToShow) {
  struct DetailsCase {
    ServerCertificate shown;
    std::string subject;
    std::string issuer;
  };
  const DetailsCase cases[] = {
      {ServerCertificate::kSelfSigned, "O=Zuvek \\<b\\>Self\\034\xEF\xBF\xBDTest,CN=localhost",
       "O=Zuvek \\<b\\>Self\\034\xEF\xBF\xBDTest,CN=localhost"},
      {ServerCertificate::kUnknownCa, "CN=localhost", "CN=Zuvek Untrusted CA"},
      {ServerCertificate::kExpired, "CN=localhost", "CN=Zuvek Test CA"},
  };
  for (const DetailsCase& c : cases) {
    TlsTestServer server("", c.shown);
    NetworkHarness client;
    client.UseServer(u"localhost", server.port(), true);
    client.StartThread();
    client.Connect();
    ASSERT_TRUE(client.events.WaitForCount(EvConnectionLost, 1));
    const CertificateDetails details = client.context.LastRefusedCertificate().details;
    EXPECT_EQ(details.subject, c.subject);
    EXPECT_EQ(details.issuer, c.issuer);
    // "2026-12-19 00:56:32 UTC"
    for (const std::string& time : {details.notBefore, details.notAfter}) {
      EXPECT_EQ(time.size(), 23u) << time;
      EXPECT_EQ(time.substr(time.size() - 4), " UTC") << time;
    }
    EXPECT_EQ(details.fingerprint, PrintedFingerprint(TestServerCertificate(c.shown)));
    if (c.shown == ServerCertificate::kExpired) {
      EXPECT_LE(details.notAfter, details.notBefore) << "made to expire as it was made";
    } else {
      EXPECT_LT(details.notBefore, details.notAfter);
    }
  }
}

// The window against InspIRCd's TLS port with a self-signed certificate: refused with its
// details and no reconnection, trusted, connected; then another certificate on the same port
// is refused with both fingerprints and not offered.
class TrustOnInspircd : public WindowOnInspircd {
 protected:
  TrustOnInspircd()
      : WindowOnInspircd({.tls = true, .certificate = ServerCertificate::kSelfSigned}) {}

  void SetUp() override {
    setenv("SSL_CERT_FILE", TestPki::Get().caFile.c_str(), 1);
    WindowOnInspircd::SetUp();
    Preferences().SetHost(u"localhost");
    Preferences().SetPort(server.tlsPort());
    Preferences().SetSecure(1);
  }

  std::vector<std::u16string> System() const { return harness->Lines(u"System"); }
  std::u16string ServerName() const {
    return u"localhost:" + Utf8ToUtf16(std::to_string(server.tlsPort()));
  }
  // The attempt has failed and its question, if any, has been asked.
  bool RefusedAndHandled(unsigned losses) {
    return Pump([&] {
      return harness->main->lossCount == losses && !harness->main->certificateQuestion &&
             !harness->ui.Running(kCertificateQuestionTimer);
    });
  }
};

TEST_F(TrustOnInspircd, RefusedThenTrustedThenAnotherCertificateIsRefused) {
  MainWindow& main = *harness->main;
  FakeDialogs& dialogs = harness->dialogs;
  const std::string selfSigned = PrintedFingerprint(TestPki::Get().selfSigned);
  const std::string other = PrintedFingerprint(TestPki::Get().selfSignedOther);

  // Refused: the reason, the details, the loss; no reconnection, and the question.
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(RefusedAndHandled(1)) << Joined(System());
  const auto lines = System();
  EXPECT_TRUE(AnyLineContains(lines, u"* Certificate refused: self-signed")) << Joined(lines);
  // The subject's markup is shown as text, not taken as markup.
  EXPECT_TRUE(AnyLineContains(lines, u"  Subject: O=Zuvek \\&lt;b\\&gt;Self")) << Joined(lines);
  EXPECT_FALSE(AnyLineContains(lines, u"<b>"));
  EXPECT_TRUE(AnyLineContains(lines, u"  SHA-256 fingerprint: " + Utf8ToUtf16(selfSigned)));
  EXPECT_TRUE(AnyLineContains(lines, u"  Valid from ")) << Joined(lines);
  EXPECT_TRUE(AnyLineContains(lines, u"* The certificate was refused, so no new attempt is made"));
  EXPECT_FALSE(harness->ui.Running(kReconnectTimer));
  ASSERT_EQ(dialogs.trustQuestions.size(), 1u);
  EXPECT_EQ(dialogs.trustQuestions[0].server, ServerName());
  EXPECT_EQ(dialogs.trustQuestions[0].reason, u"self-signed");
  ASSERT_EQ(dialogs.trustQuestions[0].details.size(), 4u);
  EXPECT_EQ(dialogs.trustQuestions[0].details[3],
            u"  SHA-256 fingerprint: " + Utf8ToUtf16(selfSigned));
  EXPECT_EQ(FindCertPin("localhost", server.tlsPort()), "") << "not trusted when declined";

  // Trusted: kept for localhost and its port, and a new attempt connects.
  dialogs.trustCertificate = true;
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(Pump([&] { return main.registered.load(); })) << Joined(System());
  EXPECT_EQ(dialogs.trustQuestions.size(), 2u);
  EXPECT_EQ(FindCertPin("LocalHost", server.tlsPort()), selfSigned);
  EXPECT_TRUE(AnyLineContains(System(), u"* The certificate of " + ServerName() +
                                            u" is trusted from now on"));

  // Another certificate on the same port: refused, both fingerprints, not offered.
  main.OnCommand(kCmdDisconnect);
  ASSERT_TRUE(Pump([&] {
    return main.networkContext.state.load() == NetworkState::kWaiting &&
           !main.networkContext.connectEvent.IsSet();
  }));
  server.Present(ServerCertificate::kSelfSignedOther);
  server.Restart();
  main.OnCommand(kCmdConnect);
  ASSERT_TRUE(RefusedAndHandled(1)) << Joined(System());
  const auto changed = System();
  EXPECT_TRUE(AnyLineContains(
      changed, u"* Certificate refused: not the certificate trusted for this server"));
  EXPECT_TRUE(AnyLineContains(changed, u"  SHA-256 fingerprint: " + Utf8ToUtf16(other)));
  EXPECT_TRUE(AnyLineContains(changed, u"  Trusted for " + ServerName() + u": " +
                                           Utf8ToUtf16(selfSigned)));
  EXPECT_TRUE(AnyLineContains(changed, u"first forget the trusted certificate in Preferences"));
  EXPECT_EQ(dialogs.trustQuestions.size(), 2u);
  EXPECT_FALSE(harness->ui.Running(kReconnectTimer));
  EXPECT_EQ(FindCertPin("localhost", server.tlsPort()), selfSigned);
}

}  // namespace
}  // namespace zuvek::test
