#include "support/raw_irc_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zuvek::test {
namespace {

// SSL_write writes with write(2), so a server that has gone raises SIGPIPE: it is held back
// for the write and taken, and the write fails instead of ending the test.
int WriteTls(SSL* ssl, const char* data, std::size_t size) {
  sigset_t pipe, before;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  const int written = SSL_write(ssl, data, static_cast<int>(size));
  if (written <= 0) {
    const timespec now{};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return written;
}

}  // namespace

RawIrcClient::~RawIrcClient() { Close(); }

bool RawIrcClient::Connect(uint16_t port) {
  Close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

bool RawIrcClient::ConnectTls(uint16_t port, const TestCertificate* clientCertificate) {
  if (!Connect(port)) return false;
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr ||
      SSL_CTX_load_verify_locations(context_, TestPki::Get().caFile.c_str(), nullptr) != 1) {
    Close();
    return false;
  }
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  if (clientCertificate != nullptr &&
      (SSL_CTX_use_certificate_chain_file(context_, clientCertificate->certFile.c_str()) != 1 ||
       SSL_CTX_use_PrivateKey_file(context_, clientCertificate->keyFile.c_str(),
                                   SSL_FILETYPE_PEM) != 1)) {
    Close();
    return false;
  }
  ssl_ = SSL_new(context_);
  // Without auto-retry a read that finds only a TLS 1.3 session ticket returns at once instead
  // of blocking until the next line, so waits keep their timeouts.
  SSL_clear_mode(ssl_, SSL_MODE_AUTO_RETRY);
  if (SSL_set1_host(ssl_, "localhost") != 1 || SSL_set_fd(ssl_, fd_) != 1 ||
      SSL_connect(ssl_) != 1) {
    Close();
    return false;
  }
  return true;
}

bool RawIrcClient::Register(uint16_t port, std::string_view nick, std::string_view password) {
  if (!Connect(port)) return false;
  if (!password.empty() && !Send("PASS " + std::string(password))) return false;
  if (!Send("NICK " + std::string(nick)) || !Send("USER raw * 0 :Raw test user")) return false;
  return !WaitForLine(" 001 ").empty();
}

bool RawIrcClient::Send(std::string_view line) {
  if (fd_ < 0) return false;
  std::string data(line);
  data += "\r\n";
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t sent = ssl_ != nullptr
                             ? WriteTls(ssl_, data.data() + done, data.size() - done)
                             : send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && ssl_ == nullptr && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

bool RawIrcClient::ReadMore(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return false;
  if (ssl_ == nullptr || SSL_pending(ssl_) == 0) {
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return ready == 0 || errno == EINTR;
  }
  char buffer[4096];
  const ssize_t got =
      ssl_ != nullptr ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
  if (ssl_ != nullptr && got <= 0 &&
      SSL_get_error(ssl_, static_cast<int>(got)) == SSL_ERROR_WANT_READ) {
    return true;  // only TLS records that carry no data
  }
  if (got <= 0) {
    Close();
    return false;
  }
  tail_.append(buffer, static_cast<std::size_t>(got));
  std::size_t end;
  while ((end = tail_.find('\n')) != std::string::npos) {
    std::string line = tail_.substr(0, end);
    tail_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("PING ", 0) == 0) Send("PONG " + line.substr(5));
    lines_.push_back(std::move(line));
  }
  return true;
}

std::string RawIrcClient::WaitForLine(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (; searched_ < lines_.size(); ++searched_) {
      if (lines_[searched_].find(text) != std::string::npos) return lines_[searched_++];
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadMore(std::min(left, std::chrono::milliseconds(50)))) {
      return {};
    }
  }
}

void RawIrcClient::Close() {
  SSL_free(ssl_);
  ssl_ = nullptr;
  SSL_CTX_free(context_);
  context_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace zuvek::test
