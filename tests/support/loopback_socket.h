#pragma once
// Loopback TCP sockets for tests: a listener on a port the system picks, a port that refuses
// every connection, and a client that sends one request and reads until the peer closes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/wait_until.h"

namespace zuvek::test {

// A listening socket on 127.0.0.1 and a port the system chose; -1 on failure.
int ListenOnLoopback(int backlog, uint16_t& port);

// A connection to 127.0.0.1:port; -1 if it was refused.
int ConnectToLoopback(uint16_t port);

// What the peer sends until it closes its end; "<timeout>" is appended if it stays silent for
// `timeout` instead.
std::string ReadUntilClosed(int fd, std::chrono::milliseconds timeout = kWaitTimeout);

// Connects, sends `request` and reads the answer until the peer closes; nothing if refused.
std::optional<std::string> QueryLoopback(uint16_t port, std::string_view request);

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

}  // namespace zuvek::test
