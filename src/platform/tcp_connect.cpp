#include "platform/tcp_connect.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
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

std::string TcpAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = "";
  if (Family() == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text,
                sizeof text);
  } else if (Family() == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text,
                sizeof text);
  }
  return text;
}

std::string UnbracketedHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

std::string HostKey(std::string_view host) {
  std::string key = UnbracketedHost(std::string(host));
  if (!key.empty() && key.back() == '.') key.pop_back();
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

bool IsIPv6Literal(const std::string& host) {
  in6_addr ignored;
  return ::inet_pton(AF_INET6, UnbracketedHost(host).c_str(), &ignored) == 1;
}

bool IsLoopbackAddress(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    const in_addr_t ip = ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr);
    return (ip >> IN_CLASSA_NSHIFT) == IN_LOOPBACKNET;
  }
  if (address.ss_family != AF_INET6) return false;
  const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&ip)) return true;
  if (!IN6_IS_ADDR_V4MAPPED(&ip)) return false;
  return ip.s6_addr[12] == IN_LOOPBACKNET;
}

bool IsLoopbackHost(const std::string& host) {
  std::string name = UnbracketedHost(host);
  if (!name.empty() && name.back() == '.') name.pop_back();  // the root: "localhost."
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "localhost" || name.ends_with(".localhost")) return true;
  sockaddr_storage address{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(address);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
  if (::inet_pton(AF_INET, name.c_str(), &v4.sin_addr) == 1) {
    address.ss_family = AF_INET;
  } else if (::inet_pton(AF_INET6, name.c_str(), &v6.sin6_addr) == 1) {
    address.ss_family = AF_INET6;
  } else {
    return false;
  }
  return IsLoopbackAddress(address);
}

std::vector<TcpAddress> ResolveTcpAddresses(const std::string& host, uint16_t port) {
  const std::string name = UnbracketedHost(host);
  if (name.empty()) return {};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(name.c_str(), service.c_str(), &hints, &found) != 0) return {};
  std::vector<TcpAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if ((entry->ai_family != AF_INET6 && entry->ai_family != AF_INET) ||
        entry->ai_addrlen > sizeof(sockaddr_storage)) {
      continue;
    }
    TcpAddress address;
    std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return InterleaveFamilies(std::move(addresses));
}

std::vector<TcpAddress> InterleaveFamilies(std::vector<TcpAddress> addresses) {
  std::vector<TcpAddress> byFamily[2];  // IPv6, IPv4
  for (const TcpAddress& address : addresses) {
    byFamily[address.Family() == AF_INET6 ? 0 : 1].push_back(address);
  }
  addresses.clear();
  for (size_t i = 0; i < byFamily[0].size() || i < byFamily[1].size(); ++i) {
    for (const auto& family : byFamily) {
      if (i < family.size()) addresses.push_back(family[i]);
    }
  }
  return addresses;
}

namespace {

using Clock = std::chrono::steady_clock;

struct PendingConnect {
  int fd;
  size_t index;  // into the addresses
};

// A connect started on a new non-blocking socket: the socket, or -1 with `error` set. A
// connect that completed at once gives the socket with `done` set.
int StartConnect(const TcpAddress& address, int& error, bool& done) {
  done = false;
  const int fd =
      ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    done = true;
    return fd;
  }
  if (errno == EINPROGRESS || errno == EINTR) return fd;
  error = errno;
  ::close(fd);
  return -1;
}

}  // namespace

TcpConnection ConnectToFirstAnswering(const std::vector<TcpAddress>& addresses,
                                      const std::function<bool()>& cancelled,
                                      std::chrono::milliseconds limit) {
  const bool limited = limit != std::chrono::milliseconds::max();
  const Clock::time_point deadline = limited ? Clock::now() + limit : Clock::time_point::max();
  TcpConnection result;
  result.error = EHOSTUNREACH;
  std::vector<PendingConnect> pending;
  const auto closePending = [&](int keep) {
    for (const PendingConnect& attempt : pending) {
      if (attempt.fd != keep) ::close(attempt.fd);
    }
    pending.clear();
  };
  const auto win = [&](int fd, size_t index) {
    closePending(fd);
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    result.fd = fd;
    result.error = 0;
    result.address = addresses[index];
    return result;
  };

  size_t next = 0;
  Clock::time_point nextStart = Clock::now();
  for (;;) {
    if (cancelled && cancelled()) {
      closePending(-1);
      result.error = ECANCELED;
      return result;
    }
    // The next attempt starts when nothing is pending or the delay is up.
    while (next < addresses.size() && (pending.empty() || Clock::now() >= nextStart)) {
      bool done = false;
      const size_t index = next++;
      const int fd = StartConnect(addresses[index], result.error, done);
      if (fd < 0) continue;
      if (done) {
        pending.push_back({fd, index});
        return win(fd, index);
      }
      pending.push_back({fd, index});
      nextStart = Clock::now() + std::chrono::milliseconds(kNextAddressDelayMilliseconds);
      break;
    }
    if (pending.empty()) return result;
    if (Clock::now() >= deadline) {
      closePending(-1);
      result.error = ETIMEDOUT;
      return result;
    }

    int timeout = cancelled ? kCancelCheckMilliseconds : -1;
    const auto until = [&timeout](Clock::time_point when) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
      const int ms = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (next < addresses.size()) until(nextStart);
    if (limited) until(deadline);
    std::vector<pollfd> waiting;
    for (const PendingConnect& attempt : pending) waiting.push_back({attempt.fd, POLLOUT, 0});
    const int ready = ::poll(waiting.data(), waiting.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      result.error = errno;
      closePending(-1);
      return result;
    }
    if (ready <= 0) continue;
    bool failed = false;
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) continue;
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(waiting[i].fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error == 0) return win(pending[i].fd, pending[i].index);
      result.error = error;
      ::close(waiting[i].fd);
      pending[i].fd = -1;
      failed = true;
    }
    std::erase_if(pending, [](const PendingConnect& attempt) { return attempt.fd < 0; });
    // A refused address hands its turn to the next one at once.
    if (failed) nextStart = Clock::now();
  }
}

}  // namespace zuvek
