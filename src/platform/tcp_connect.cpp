#include "platform/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zuvek {

int CreateTcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

std::optional<sockaddr_in> ResolveIPv4(const std::string& host, uint16_t port) {
  if (host.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  std::optional<sockaddr_in> result;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in address;
      std::memcpy(&address, entry->ai_addr, sizeof address);
      address.sin_port = htons(port);
      result = address;
      break;
    }
  }
  ::freeaddrinfo(found);
  return result;
}

int ConnectTcp(int fd, const sockaddr_in& address, const std::function<bool()>& cancelled) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  // Non-blocking while connecting, so that the wait can be given up.
  if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  int error = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = errno;
    if (error == EINPROGRESS || error == EINTR) {
      if (WaitForSocketOrCancel(fd, POLLOUT, cancelled)) {
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      } else {
        error = ECANCELED;
      }
    }
  }
  ::fcntl(fd, F_SETFL, flags);
  return error;
}

bool WaitForSocketOrCancel(int fd, short events, const std::function<bool()>& cancelled) {
  for (;;) {
    if (cancelled && cancelled()) return false;
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, cancelled ? kCancelCheckMilliseconds : -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace zuvek
