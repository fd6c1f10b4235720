#include "support/raw_irc_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zuvek::test {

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
    const ssize_t sent = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

bool RawIrcClient::ReadMore(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return false;
  pollfd waiting{fd_, POLLIN, 0};
  const int ready = poll(&waiting, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[4096];
  const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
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
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace zuvek::test
