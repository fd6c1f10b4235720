#include "support/loopback_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zuvek::test {
namespace {

// 127.0.0.1 or ::1 with `port`, and its length.
socklen_t Loopback(int family, uint16_t port, sockaddr_storage& storage) {
  storage = {};
  if (family == AF_INET6) {
    auto& address = reinterpret_cast<sockaddr_in6&>(storage);
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    return sizeof address;
  }
  auto& address = reinterpret_cast<sockaddr_in&>(storage);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sizeof address;
}

uint16_t PortOf(const sockaddr_storage& storage) {
  return ntohs(storage.ss_family == AF_INET6
                   ? reinterpret_cast<const sockaddr_in6&>(storage).sin6_port
                   : reinterpret_cast<const sockaddr_in&>(storage).sin_port);
}

// A socket bound to the loopback address of `family` and a port the system chose; -1 on
// failure.
int BoundSocket(uint16_t& port, int family = AF_INET) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address;
  socklen_t length = Loopback(family, 0, address);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = PortOf(address);
  return fd;
}

}  // namespace

int ListenOnLoopback(int backlog, uint16_t& port, int family) {
  const int fd = BoundSocket(port, family);
  if (fd >= 0 && listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string NonLoopbackAddress() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return {};
  std::string found;
  for (const ifaddrs* entry = interfaces; entry != nullptr && found.empty();
       entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
        (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP)) {
      continue;
    }
    const in_addr ip = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if ((ntohl(ip.s_addr) >> IN_CLASSA_NSHIFT) == IN_LOOPBACKNET) continue;
    char text[INET_ADDRSTRLEN] = "";
    if (inet_ntop(AF_INET, &ip, text, sizeof text) != nullptr) found = text;
  }
  freeifaddrs(interfaces);
  return found;
}

int ListenOnAddress(const std::string& address, int backlog, uint16_t& port) {
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  if (inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = sizeof bound;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&bound), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
      listen(fd, backlog) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(bound.sin_port);
  return fd;
}

int ConnectToLoopback(uint16_t port, int family) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage address;
  const socklen_t length = Loopback(family, port, address);
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string ReadUntilClosed(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return text + "<timeout>";
    char buffer[512];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return text;
    text.append(buffer, static_cast<size_t>(got));
  }
}

std::optional<std::string> QueryLoopback(uint16_t port, std::string_view request, int family,
                                         bool endRequest) {
  const int fd = ConnectToLoopback(port, family);
  if (fd < 0) return std::nullopt;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  if (endRequest) shutdown(fd, SHUT_WR);
  std::string reply = ReadUntilClosed(fd);
  close(fd);
  return reply;
}

// In the body: port_'s own initializer would otherwise run after fd_'s and undo it.
RefusingPort::RefusingPort() {
  fd_ = BoundSocket(port_);
  if (fd_ < 0) throw std::runtime_error("cannot bind a loopback port");
}

RefusingPort::~RefusingPort() { close(fd_); }

StalledListener::StalledListener(int family) {
  listen_ = ListenOnLoopback(0, port_, family);
  if (listen_ < 0) throw std::runtime_error("cannot listen on loopback");
  // With a backlog of 0 one queued connection fills the queue; later SYNs are dropped.
  sockaddr_storage address;
  const socklen_t length = Loopback(family, port_, address);
  for (int& filler : filler_) {
    filler = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(filler, reinterpret_cast<sockaddr*>(&address), length);
  }
}

StalledListener::~StalledListener() {
  for (int filler : filler_) close(filler);
  close(listen_);
}

}  // namespace zuvek::test
