#include "integration/network_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "store/vo_registry.h"
#include "support/loopback_socket.h"
#include "support/test_pki.h"

namespace zuvek::test {
namespace {

int LoopbackListener(int backlog, uint16_t& port) {
  const int fd = ListenOnLoopback(backlog, port);
  if (fd < 0) throw std::runtime_error("cannot listen on loopback");
  return fd;
}

}  // namespace

NetworkHarness::NetworkHarness() {
  // Before any thread starts: the environment is not safe to change while others read it.
  setenv("XDG_CONFIG_HOME", settingsFolder.path().c_str(), 1);
  setenv("SSL_CERT_FILE", TestPki::Get().caFile.c_str(), 1);
  prefs.SetNick(u"zuvek");
  prefs.SetUserName(u"zuvek_user");
  prefs.SetFullName(u"Zuvek Tester");
  prefs.SetIdentEnabled(0);
  // Every line at once: the tests of the pace set their own.
  session.SetSendPace({.interval = {}});
}

NetworkHarness::~NetworkHarness() { Shutdown(); }

void NetworkHarness::UseServer(const std::u16string& host, uint16_t port, bool secure,
                               const std::u16string& password) {
  prefs.SetHost(host);
  prefs.SetPort(port);
  prefs.SetSecure(secure ? 1 : 0);
  prefs.SetPassword(password);
  prefs.SetCodePage(65001);
}

void NetworkHarness::StartThread() {
  thread = std::thread([this] { NetworkThreadMain(context); });
}

void NetworkHarness::Connect() {
  context.disconnectRequested = false;
  context.connectEvent.Set();
}

bool NetworkHarness::Disconnect() {
  context.disconnectRequested = true;
  session.Close();
  return WaitUntilIdle();
}

bool NetworkHarness::WaitUntilIdle() {
  return events.PumpUntil([&] {
    return context.state.load() == NetworkState::kWaiting && !context.connectEvent.IsSet();
  });
}

size_t NetworkHarness::ConnectingStatuses() const {
  size_t count = 0;
  for (const RecordedEvent& event : events.Events()) {
    count += event.type == EvStatus && event.text.rfind(u"* Connecting to ", 0) == 0;
  }
  return count;
}

void NetworkHarness::Shutdown() {
  ui.Shutdown();
  RequestNetworkShutdown(context);
  if (thread.joinable()) thread.join();
}

uint32_t StoredDword(const char16_t* name) {
  CVORegistry reg(RegistryRoot::kCurrentUser, kZuvekKey);
  return reg.ReadDword(name, kDwordNoWrite);
}

CaptureServer::CaptureServer(std::string greeting, const std::string& address)
    : greeting_(std::move(greeting)) {
  if (address.empty()) {
    listen_ = LoopbackListener(5, port_);
  } else if ((listen_ = ListenOnAddress(address, 5, port_)) < 0) {
    throw std::runtime_error("cannot listen on " + address);
  }
  fcntl(listen_, F_SETFL, O_NONBLOCK);
}

CaptureServer::~CaptureServer() {
  if (client_ >= 0) close(client_);
  close(listen_);
}

const std::string& CaptureServer::Poll() {
  if (client_ < 0) {
    client_ = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client_ < 0) return received_;
    if (!greeting_.empty()) send(client_, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
  }
  char buffer[4096];
  ssize_t got;
  while ((got = recv(client_, buffer, sizeof buffer, 0)) > 0) {
    received_.append(buffer, static_cast<size_t>(got));
  }
  if (got == 0) clientGone_ = true;
  return received_;
}

bool CaptureServer::Send(std::string_view bytes) {
  if (client_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t sent = send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

TlsLineServer::TlsLineServer(std::string greeting) : greeting_(std::move(greeting)) {
  listen_ = LoopbackListener(1, port_);
  thread_ = std::thread([this] { Run(); });
}

TlsLineServer::~TlsLineServer() {
  shutdown(listen_, SHUT_RDWR);
  Hangup();
  thread_.join();
  close(listen_);
}

std::string TlsLineServer::Received() const {
  std::lock_guard guard(lock_);
  return received_;
}

void TlsLineServer::Hangup() {
  std::lock_guard guard(lock_);
  if (client_ >= 0) shutdown(client_, SHUT_RDWR);
}

void TlsLineServer::Run() {
  // OpenSSL writes with write(2): a client that has gone must fail the write, not end the test.
  // The thread is the server's own, so SIGPIPE stays blocked for its whole life.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  const int client = accept(listen_, nullptr, nullptr);
  if (client < 0) return;
  {
    std::lock_guard guard(lock_);
    client_ = client;
  }
  const TestPki& pki = TestPki::Get();
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_chain_file(context, pki.valid.certFile.c_str());
  SSL_CTX_use_PrivateKey_file(context, pki.valid.keyFile.c_str(), SSL_FILETYPE_PEM);
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, client);
  if (SSL_accept(ssl) == 1 &&
      SSL_write(ssl, greeting_.data(), static_cast<int>(greeting_.size())) > 0) {
    char buffer[4096];
    int got;
    while ((got = SSL_read(ssl, buffer, sizeof buffer)) > 0) {
      std::lock_guard guard(lock_);
      received_.append(buffer, static_cast<size_t>(got));
    }
  }
  clientGone_ = true;
  SSL_free(ssl);
  SSL_CTX_free(context);
  std::lock_guard guard(lock_);
  close(client_);
  client_ = -1;
}

}  // namespace zuvek::test
