// The client certificate in the TLS handshake: a server that demands one sees ours, and a
// certificate or key that cannot be used stops the attempt before a byte is sent, saying why.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "integration/network_harness.h"
#include "platform/tcp_connect.h"
#include "platform/text_format.h"
#include "platform/tls_socket.h"
#include "support/child_process.h"
#include "support/inspircd_server.h"
#include "support/loopback_socket.h"
#include "support/test_pki.h"
#include "support/tls_test_server.h"
#include "support/wait_until.h"

namespace zuvek::test {
namespace {

using Kind = ClientCertificateProblem::Kind;

std::unique_ptr<TlsSocket> ConnectTo(uint16_t port, TlsOptions options) {
  const int fd = CreateTcpSocket();
  EXPECT_EQ(ConnectTcp(fd, *ResolveIPv4("localhost", port)), 0);
  return std::make_unique<TlsSocket>(fd, std::move(options));
}

TEST(ClientCertificate, ServerThatDemandsOneSeesOursFromOneFileOrTwo) {
  const TestPki& pki = TestPki::Get();
  TlsTestServer server(pki.caFile);
  const struct {
    const char* name;
    std::string certFile, keyFile;
  } cases[] = {
      {"certificate and key files", pki.client.certFile, pki.client.keyFile},
      {"both in one file", pki.clientCombined, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto socket = ConnectTo(server.port(),
                            {.caFile = pki.caFile, .certFile = c.certFile, .keyFile = c.keyFile});
    EXPECT_EQ(socket->ClientProblem().kind, Kind::kNone) << socket->FailureReason();
    ASSERT_EQ(socket->Handshake("localhost").status, IoStatus::Done) << socket->FailureReason();
    const std::string line = std::string("NICK ") + c.name + "\r\n";
    ASSERT_EQ(socket->Send(line.data(), line.size()).status, IoStatus::Done);
    EXPECT_TRUE(WaitUntil([&] { return server.Received().find(line) != std::string::npos; }))
        << server.Received();
    EXPECT_EQ(server.PeerName(), "zuvek-client");
  }
  EXPECT_EQ(server.Refused(), 0);

  // The server does demand one: without, or with one of an authority it does not know, the
  // handshake is refused (in TLS 1.3 the server's verdict comes after the client is done).
  const TlsOptions refusedOptions[] = {
      {.caFile = pki.caFile},
      {.caFile = pki.caFile,
       .certFile = pki.unknownClient.certFile,
       .keyFile = pki.unknownClient.keyFile},
  };
  for (const TlsOptions& options : refusedOptions) {
    auto socket = ConnectTo(server.port(), options);
    if (socket->Handshake("localhost").status == IoStatus::Done) {
      char buffer[64];
      EXPECT_NE(socket->Receive(buffer, sizeof buffer).status, IoStatus::Done);
    }
  }
  EXPECT_TRUE(WaitUntil([&] { return server.Refused() == 2; })) << server.Refused();
}

struct UnusableCase {
  const char* name;
  std::string certFile, keyFile;
  Kind kind;
  std::string file;    // the one named
  const char* reason;  // part of the reason
};

TEST(ClientCertificate, UnusableCertificateOrKeyStopsTheHandshakeBeforeItStarts) {
  const TestPki& pki = TestPki::Get();
  TempFolder folder;
  // The certificate and key in one file that its group may read.
  const std::string groupReadable = folder.File("group.pem");
  WriteWholeFile(groupReadable, ReadWholeFile(pki.clientCombined), 0640);
  const std::string missing = folder.File("missing.pem");
  const UnusableCase cases[] = {
      {"key readable by others", pki.client.certFile, pki.clientOpenKey, Kind::kKeyExposed,
       pki.clientOpenKey, "0644"},
      {"one file, readable by its group", groupReadable, "", Kind::kKeyExposed, groupReadable,
       "0640"},
      {"missing certificate", missing, pki.client.keyFile, Kind::kCertificate, missing,
       "No such file or directory"},
      {"missing key", pki.client.certFile, missing, Kind::kKey, missing,
       "No such file or directory"},
      {"garbage certificate", pki.garbageFile, pki.client.keyFile, Kind::kCertificate,
       pki.garbageFile, "no PEM certificate"},
      {"garbage key", pki.client.certFile, pki.garbageFile, Kind::kKey, pki.garbageFile,
       "no PEM private key"},
      {"certificate alone, no key in it", pki.client.certFile, "", Kind::kKey,
       pki.client.certFile, "no PEM private key"},
      {"another certificate's key", pki.client.certFile, pki.unknownClient.keyFile, Kind::kKey,
       pki.unknownClient.keyFile, "not the key of the certificate"},
      {"key is a folder", pki.client.certFile, folder.path(), Kind::kKey, folder.path(),
       "not a regular file"},
  };
  for (const UnusableCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t port = 0;
    const int listener = ListenOnLoopback(1, port);
    ASSERT_GE(listener, 0);
    auto socket = ConnectTo(port, {.caFile = pki.caFile, .certFile = c.certFile,
                                   .keyFile = c.keyFile});
    // Non-blocking, so a handshake that went ahead anyway would come back, not hang.
    socket->SetBlocking(false);
    EXPECT_EQ(socket->Handshake("localhost").status, IoStatus::Error);
    const ClientCertificateProblem& problem = socket->ClientProblem();
    EXPECT_EQ(problem.kind, c.kind);
    EXPECT_EQ(problem.file, c.file);
    EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << problem.reason;
    EXPECT_NE(socket->FailureReason().find(c.file), std::string::npos) << socket->FailureReason();
    // The key stays a secret: no line of it shows in what is told.
    std::istringstream keyLines(ReadWholeFile(c.keyFile.empty() ? c.certFile : c.keyFile));
    for (std::string keyLine; std::getline(keyLines, keyLine);) {
      if (keyLine.size() < 8 || keyLine.starts_with("-----")) continue;
      EXPECT_EQ(socket->FailureReason().find(keyLine), std::string::npos);
      EXPECT_EQ(problem.reason.find(keyLine), std::string::npos);
    }
    socket.reset();
    // Nothing went out: the server got no TLS hello.
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(ReadUntilClosed(accepted), "");
    close(accepted);
    close(listener);
  }
}

// The slot's certificate goes into the network thread's secure connections, and a key others
// can read fails the attempt with the reason in the loss line.
class ClientCertificateConnection : public ::testing::Test {
 protected:
  // A certificate asks for a login by it, which these servers (no services) cannot give:
  // the slot goes on without one.
  void UseCertificate(const std::string& certFile, const std::string& keyFile) {
    std::lock_guard hold(harness.prefs.Lock());
    ServerEntry entry = harness.prefs.GetCurrentServer();
    entry.clientCertFile = Utf8ToUtf16(certFile);
    entry.clientKeyFile = Utf8ToUtf16(keyFile);
    entry.continueWithoutLogin = 1;
    harness.prefs.SetServer(harness.prefs.GetSelectedServer(), std::move(entry));
  }

  NetworkHarness harness;
};

TEST_F(ClientCertificateConnection, SecureConnectionOffersTheSlotsCertificate) {
  const TestPki& pki = TestPki::Get();
  TlsTestServer server(pki.caFile);
  harness.UseServer(u"localhost", server.port(), true);
  UseCertificate(pki.client.certFile, pki.client.keyFile);
  harness.StartThread();
  harness.Connect();
  // Pumped: the thread hands its status lines to this, the user interface's, thread.
  EXPECT_TRUE(harness.events.PumpUntil(
      [&] { return server.Received().find("NICK zuvek\r\n") != std::string::npos; }))
      << harness.context.LastFailure();
  EXPECT_EQ(server.PeerName(), "zuvek-client");
}

// A real server: InspIRCd asks TLS clients for a certificate and tells its fingerprint in WHOIS.
TEST_F(ClientCertificateConnection, InspircdSeesTheSlotsCertificate) {
  const TestPki& pki = TestPki::Get();
  InspircdServer server({.tls = true});
  server.Start();
  harness.UseServer(u"localhost", server.tlsPort(), true);
  UseCertificate(pki.clientCombined, "");
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitFor(EvWelcome)) << harness.context.LastFailure() << server.Log();
  harness.session.SendWhois("zuvek");
  std::string told;
  EXPECT_TRUE(harness.events.PumpUntil([&] {
    told.clear();
    for (const RecordedEvent& e : harness.events.Events()) told += e.raw.value_or("") + "\n";
    return told.find(pki.clientFingerprint) != std::string::npos;
  })) << told << server.Log();
}

TEST_F(ClientCertificateConnection, KeyReadableByOthersFailsTheAttemptAndSaysWhy) {
  const TestPki& pki = TestPki::Get();
  TlsTestServer server(pki.caFile);
  harness.UseServer(u"localhost", server.port(), true);
  UseCertificate(pki.client.certFile, pki.clientOpenKey);
  harness.StartThread();
  harness.Connect();
  ASSERT_TRUE(harness.events.WaitForCount(EvConnectionLost, 1)) << harness.context.LastFailure();
  EXPECT_EQ(harness.events.Events().back().text,
            u"* The certificate key " + Utf8ToUtf16(pki.clientOpenKey) +
                u" can be read by other users (mode 0644); it is not used until only you can "
                u"read it");
  EXPECT_EQ(harness.events.Count(EvRegistered), 0u);
  EXPECT_EQ(server.PeerName(), "");
}

TEST_F(ClientCertificateConnection, PlainConnectionDoesNotUseTheCertificate) {
  CaptureServer plain;
  harness.UseServer(u"localhost", plain.port(), false);
  // Even an unusable one: it is not looked at.
  UseCertificate(TestPki::Get().client.certFile, TestPki::Get().clientOpenKey);
  harness.StartThread();
  harness.Connect();
  EXPECT_TRUE(harness.events.PumpUntil(
      [&] { return plain.Poll().find("NICK zuvek\r\n") != std::string::npos; }))
      << harness.context.LastFailure();
  EXPECT_EQ(plain.Poll().rfind("CAP LS 302\r\n", 0), 0u) << plain.Poll();
}

}  // namespace
}  // namespace zuvek::test
