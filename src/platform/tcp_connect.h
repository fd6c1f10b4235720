#pragma once
// IPv4 TCP client sockets: name resolution and connecting.
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

}  // namespace zuvek
