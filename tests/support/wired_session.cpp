#include "support/wired_session.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "platform/fd_socket.h"

namespace zuvek::test {

WiredSession::WiredSession(SessionMode mode, bool standardHandlers) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  peer_ = fds[1];
  session.AttachSocket(std::make_shared<FdSocket>(fds[0]), mode);
  // Every line at once: the tests of the pace set their own.
  session.SetSendPace({.interval = {}});
  if (standardHandlers) AddIrcHandlers(session);
}

WiredSession::~WiredSession() { ClosePeer(); }

void WiredSession::ClosePeer() {
  if (peer_ >= 0) ::close(peer_);
  peer_ = -1;
}

std::string WiredSession::Wire() {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

std::string WiredSession::WireAtLeast(size_t bytes, std::chrono::milliseconds timeout) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  while (out.size() < bytes) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{peer_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    }
  }
  return out;
}

std::string WiredSession::WireToEnd(std::chrono::milliseconds timeout) {
  return WireAtLeast(static_cast<size_t>(-1), timeout);
}

}  // namespace zuvek::test
