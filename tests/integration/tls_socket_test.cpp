// The TLS client socket on its own, against ngircd's TLS port.
#include "platform/tls_socket.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <poll.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/tcp_connect.h"
#include "support/ngircd_server.h"
#include "support/test_pki.h"
#include "support/tls_test_server.h"
#include "support/wait_until.h"

namespace zuvek::test {
namespace {

class TlsSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { server.Start(); }

  std::unique_ptr<TlsSocket> Connect(TlsOptions options) {
    const int fd = CreateTcpSocket();
    EXPECT_EQ(ConnectTcp(fd, *ResolveIPv4("localhost", server.tlsPort())), 0);
    return std::make_unique<TlsSocket>(fd, std::move(options));
  }

  // Blocking reads until `text` arrives; false if the stream ends first.
  static bool ReadUntil(TlsSocket& socket, const std::string& text) {
    std::string seen;
    char buffer[1024];
    while (seen.find(text) == std::string::npos) {
      const IoResult result = socket.Receive(buffer, sizeof buffer);
      if (result.status != IoStatus::Done) return false;
      seen.append(buffer, result.bytes);
    }
    return true;
  }

  NgircdServer server{{.tls = true}};
};

TEST_F(TlsSocketTest, VerifiedBlockingConnectionCarriesIrc) {
  auto socket = Connect({.caFile = TestPki::Get().caFile});
  // Nothing goes out before the server is verified.
  EXPECT_EQ(socket->Send("NICK x\r\n", 8).status, IoStatus::Error);
  ASSERT_EQ(socket->Handshake("localhost").status, IoStatus::Done) << socket->FailureReason();
  EXPECT_EQ(socket->VerifyResult(), X509_V_OK);
  EXPECT_EQ(socket->FailureReason(), "");
  const std::string registration = "NICK tls\r\nUSER tls * 0 :TLS test\r\n";
  EXPECT_EQ(socket->Send(registration.data(), registration.size()).bytes, registration.size());
  EXPECT_TRUE(ReadUntil(*socket, " 001 tls "));
}

TEST_F(TlsSocketTest, AnotherAuthorityFileRefusesTheServer) {
  auto socket = Connect({.caFile = TestPki::Get().otherCaFile});
  EXPECT_EQ(socket->Handshake("localhost").status, IoStatus::Error);
  EXPECT_EQ(socket->VerifyResult(), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
  EXPECT_NE(socket->FailureReason().find("certificate refused"), std::string::npos);
  EXPECT_EQ(socket->Receive(nullptr, 0).status, IoStatus::Error) << "no use after a refusal";
}

// Without its trust store the client would refuse every server as unknown and offer to trust
// it; it tells the store's problem instead and never starts the handshake.
TEST_F(TlsSocketTest, AuthorityFileThatCannotBeLoadedFailsTheAttempt) {
  const std::string missing = TestPki::Get().caFile + ".missing";
  auto socket = Connect({.caFile = missing});
  EXPECT_EQ(socket->Handshake("localhost").status, IoStatus::Error);
  EXPECT_EQ(socket->HandshakeProblem(), "the trusted certificates cannot be loaded from " + missing);
  EXPECT_TRUE(socket->FailureReason().starts_with(socket->HandshakeProblem() + ": "))
      << socket->FailureReason();
  EXPECT_EQ(socket->CertificateRefusal(), "");
  EXPECT_EQ(socket->PeerDetails().fingerprint, "");
}

// A plain OpenSSL client that accepts any version gets through, so the server does speak
// TLS 1.1; this client refuses it.
TEST(TlsVersionFloor, ServerThatOffersOnlyTls11IsRefused) {
  TlsTestServer server("");
  server.OfferAtMost(TLS1_1_VERSION);
  {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(context, nullptr);
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_min_proto_version(context, 0);
    SSL* ssl = SSL_new(context);
    const int fd = CreateTcpSocket();
    ASSERT_EQ(ConnectTcp(fd, *ResolveIPv4("localhost", server.port())), 0);
    SSL_set_fd(ssl, fd);
    EXPECT_EQ(SSL_connect(ssl), 1);
    EXPECT_EQ(SSL_version(ssl), TLS1_1_VERSION);
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(fd);
    ASSERT_TRUE(WaitUntil([&] { return server.Accepted() == 1; }));
  }
  const int fd = CreateTcpSocket();
  ASSERT_EQ(ConnectTcp(fd, *ResolveIPv4("localhost", server.port())), 0);
  TlsSocket socket(fd, {.caFile = TestPki::Get().caFile});
  EXPECT_EQ(socket.Handshake("localhost").status, IoStatus::Error);
  EXPECT_NE(socket.HandshakeProblem(), "");
  EXPECT_EQ(socket.CertificateRefusal(), "");
  EXPECT_TRUE(WaitUntil([&] { return server.Refused() == 1; }));
  EXPECT_EQ(server.Accepted(), 1);
}

TEST_F(TlsSocketTest, CloseFromAnotherThreadEndsABlockedReceive) {
  auto socket = Connect({.caFile = TestPki::Get().caFile});
  ASSERT_EQ(socket->Handshake("localhost").status, IoStatus::Done);
  auto reader = std::async(std::launch::async, [&] {
    char buffer[64];
    return socket->Receive(buffer, sizeof buffer).status;  // the server says nothing yet
  });
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  socket->Close();
  ASSERT_EQ(reader.wait_for(kWaitTimeout), std::future_status::ready);
  EXPECT_EQ(reader.get(), IoStatus::Closed);
  EXPECT_EQ(socket->Send("x", 1).status, IoStatus::Closed);
}

TEST_F(TlsSocketTest, WritingToAServerThatWentAwayIsAnErrorNotASignal) {
  auto socket = Connect({.caFile = TestPki::Get().caFile});
  ASSERT_EQ(socket->Handshake("localhost").status, IoStatus::Done);
  server.Kill();
  // The server's end is gone: a write draws a reset, the reader takes the reset, and the
  // writes after it fail with EPIPE, which must not raise SIGPIPE and end this process.
  const std::string line(512, 'x');
  socket->Send(line.data(), line.size());
  ASSERT_TRUE(WaitUntil([&] {
    pollfd waiting{socket->NativeHandle(), POLLIN, 0};
    return poll(&waiting, 1, 0) > 0 && (waiting.revents & (POLLERR | POLLHUP));
  }));
  char buffer[64];
  EXPECT_NE(socket->Receive(buffer, sizeof buffer).status, IoStatus::Done);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(socket->Send(line.data(), line.size()).status, IoStatus::Done);
  }
}

}  // namespace
}  // namespace zuvek::test
