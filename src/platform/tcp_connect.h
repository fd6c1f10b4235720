#pragma once
// TCP client sockets: name resolution and connecting, IPv4 and IPv6.
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuvek {

// A new IPv4 TCP stream socket (blocking, close-on-exec), or -1.
int CreateTcpSocket();

// The first IPv4 address of `host` (a name or a dotted address) with `port`; nothing if the
// name cannot be resolved to an IPv4 address.
std::optional<sockaddr_in> ResolveIPv4(const std::string& host, uint16_t port);

// How often a wait for the network looks at its `cancelled` condition.
inline constexpr int kCancelCheckMilliseconds = 100;

// Connects `fd` and returns 0, or the errno value of the failure: ECANCELED once `cancelled`
// (if given, asked every kCancelCheckMilliseconds while the connect is pending) holds. The
// socket's blocking mode is kept as it was.
int ConnectTcp(int fd, const sockaddr_in& address,
               const std::function<bool()>& cancelled = nullptr);

// Waits until `fd` shows one of `events` (POLLIN, POLLOUT) or an error or hang-up: true then,
// false once `cancelled` holds or the wait fails.
bool WaitForSocketOrCancel(int fd, short events, const std::function<bool()>& cancelled);

// One resolved server address, IPv4 or IPv6.
struct TcpAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int Family() const { return storage.ss_family; }
  // The address as text ("127.0.0.1", "::1"), for messages.
  std::string Text() const;
};

// `host` without the brackets of a bracketed IPv6 literal ("[::1]" gives "::1"); anything
// else as it is.
std::string UnbracketedHost(const std::string& host);

// The name a host's settings are kept under: lower case, without brackets or a trailing dot.
std::string HostKey(std::string_view host);

// True if `host` is an IPv6 literal, with or without brackets.
bool IsIPv6Literal(const std::string& host);

// Whether `address` is this machine's loopback, which nobody else can listen in on: 127.0.0.0/8,
// ::1, or an IPv4-mapped 127.x.x.x.
bool IsLoopbackAddress(const sockaddr_storage& address);
// The same for a host as typed, before it is resolved: an address literal by its value,
// "localhost" and the names under it by name; any other name is not.
bool IsLoopbackHost(const std::string& host);

// Looks up the addresses of a host name, a dotted IPv4 address or an IPv6 literal.
using TcpResolver = std::function<std::vector<TcpAddress>(const std::string& host, uint16_t port)>;

// The addresses of `host` (both families, through getaddrinfo) in InterleaveFamilies order.
// Empty if the name cannot be resolved.
std::vector<TcpAddress> ResolveTcpAddresses(const std::string& host, uint16_t port);

// `addresses` in the order to try them: IPv6 first, then alternating families, each family
// in its given order.
std::vector<TcpAddress> InterleaveFamilies(std::vector<TcpAddress> addresses);

// How long one connect attempt has alone before the next address is tried beside it.
inline constexpr int kNextAddressDelayMilliseconds = 250;

struct TcpConnection {
  int fd = -1;           // the connected socket (blocking, close-on-exec), or -1
  int error = 0;         // errno of the last failure when fd is -1; ECANCELED once cancelled
  TcpAddress address{};  // the address that answered
};

// Connects to the first of `addresses` to answer ("happy eyeballs"): one attempt starts,
// the next starts when the previous fails or has had kNextAddressDelayMilliseconds, the
// first to connect wins and every other attempt is closed. `cancelled` is asked every
// kCancelCheckMilliseconds at most. After `limit` all of them together have failed with
// ETIMEDOUT: addresses that drop every SYN would each wait for the system's own time-out.
TcpConnection ConnectToFirstAnswering(
    const std::vector<TcpAddress>& addresses, const std::function<bool()>& cancelled = nullptr,
    std::chrono::milliseconds limit = std::chrono::milliseconds::max());

}  // namespace zuvek
