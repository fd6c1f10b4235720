#include "support/tls_test_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "support/loopback_socket.h"
#include "support/test_pki.h"

namespace zuvek::test {

TlsTestServer::TlsTestServer(const std::string& clientCaFile, ServerCertificate presented)
    : clientCaFile_(clientCaFile), presented_(presented) {
  listen_ = ListenOnLoopback(4, port_);
  if (listen_ < 0) throw std::runtime_error("TlsTestServer: cannot listen");
  thread_ = std::thread([this] { Serve(); });
}

TlsTestServer::~TlsTestServer() {
  stopping_ = true;
  ::shutdown(listen_, SHUT_RDWR);  // wakes the accept
  {
    std::lock_guard guard(mutex_);
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);  // wakes a handshake or a read
  }
  thread_.join();
  ::close(listen_);
}

void TlsTestServer::Present(ServerCertificate presented) {
  std::lock_guard guard(mutex_);
  presented_ = presented;
}

std::string TlsTestServer::PeerName() const {
  std::lock_guard guard(mutex_);
  return peerName_;
}

std::string TlsTestServer::Received() const {
  std::lock_guard guard(mutex_);
  return received_;
}

void TlsTestServer::Serve() {
  // OpenSSL writes to the socket with write(2): a client that has gone would raise SIGPIPE
  // and end the test process. Blocked on this thread only, so the write fails instead.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stopping_) {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    {
      std::lock_guard guard(mutex_);
      client_ = fd;
    }
    if (!stopping_) ServeOne(fd);
    {
      std::lock_guard guard(mutex_);
      client_ = -1;
    }
    ::close(fd);
  }
}

void TlsTestServer::ServeOne(int fd) {
  TestCertificate presented;
  {
    std::lock_guard guard(mutex_);
    presented = TestServerCertificate(presented_);
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL* ssl = nullptr;
  if (context != nullptr &&
      SSL_CTX_use_certificate_chain_file(context, presented.certFile.c_str()) == 1 &&
      SSL_CTX_use_PrivateKey_file(context, presented.keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
      (clientCaFile_.empty() ||
       SSL_CTX_load_verify_locations(context, clientCaFile_.c_str(), nullptr) == 1)) {
    if (!clientCaFile_.empty()) {
      SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    if (const int version = maxVersion_.load(); version != 0) {
      // Versions before TLS 1.2 need security level 0 in OpenSSL 3.
      SSL_CTX_set_security_level(context, 0);
      SSL_CTX_set_min_proto_version(context, 0);
      SSL_CTX_set_max_proto_version(context, version);
    }
    ssl = SSL_new(context);
  }
  if (ssl != nullptr && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
    ++accepted_;
    std::string name;
    if (X509* peer = SSL_get1_peer_certificate(ssl)) {
      char text[256] = {};
      X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, text, sizeof text);
      name = text;
      X509_free(peer);
    }
    {
      std::lock_guard guard(mutex_);
      peerName_ = name;
    }
    // Keeps what the client says until it goes or the server stops.
    char buffer[512];
    size_t got = 0;
    while (!stopping_ && SSL_read_ex(ssl, buffer, sizeof buffer, &got) == 1) {
      std::lock_guard guard(mutex_);
      received_.append(buffer, got);
    }
  } else {
    ++refused_;
  }
  ERR_clear_error();
  SSL_free(ssl);
  SSL_CTX_free(context);
}

}  // namespace zuvek::test
