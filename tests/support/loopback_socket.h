#pragma once
// Loopback TCP sockets for tests: a listener on a port the system picks, a port that refuses
// every connection, and a client that sends one request and reads until the peer closes.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/wait_until.h"

namespace zuvek::test {

// A listening socket on 127.0.0.1 (::1 for AF_INET6) and a port the system chose; -1 on
// failure.
int ListenOnLoopback(int backlog, uint16_t& port, int family = AF_INET);

// A connection to 127.0.0.1:port (::1 for AF_INET6); -1 if it was refused.
int ConnectToLoopback(uint16_t port, int family = AF_INET);

// An IPv4 address of this machine that is not a loopback address ("192.0.2.2"), to stand for
// another machine where a test needs one; empty when the machine has none.
std::string NonLoopbackAddress();

// A listening socket on the IPv4 `address` and a port the system chose; -1 on failure.
int ListenOnAddress(const std::string& address, int backlog, uint16_t& port);

// What the peer sends until it closes its end; "<timeout>" is appended if it stays silent for
// `timeout` instead.
std::string ReadUntilClosed(int fd, std::chrono::milliseconds timeout = kWaitTimeout);

// Connects (to ::1 for AF_INET6), sends `request` and reads the answer until the peer
// closes; nothing if refused.
// `endRequest` ends the test's half of the stream after the request.
std::optional<std::string> QueryLoopback(uint16_t port, std::string_view request,
                                         int family = AF_INET, bool endRequest = false);

// A loopback port that refuses every connection for as long as the object lives: it is bound
// but never listens, so no other test can start listening there meanwhile.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A loopback port (127.0.0.1, or ::1 for AF_INET6) whose accept queue is full: a new connect
// to it stays pending (the SYN is dropped) until it is given up.
class StalledListener {
 public:
  explicit StalledListener(int family = AF_INET);
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  uint16_t port() const { return port_; }

 private:
  int listen_ = -1;
  int filler_[2] = {-1, -1};
  uint16_t port_ = 0;
};

}  // namespace zuvek::test
