#pragma once
// A second IRC user for integration tests: a blocking socket, plain or TLS, lines in, lines
// out. It answers the server's PINGs by itself while it waits. Used from one thread only.
#include <openssl/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_pki.h"
#include "support/wait_until.h"

namespace zuvek::test {

class RawIrcClient {
 public:
  RawIrcClient() = default;
  ~RawIrcClient();
  RawIrcClient(const RawIrcClient&) = delete;
  RawIrcClient& operator=(const RawIrcClient&) = delete;

  // TCP connection to 127.0.0.1:port; false if refused.
  bool Connect(uint16_t port);
  // TLS connection to 127.0.0.1:port, checking the server's certificate against the test
  // authority for "localhost"; presents `clientCertificate` when given. False on failure.
  bool ConnectTls(uint16_t port, const TestCertificate* clientCertificate = nullptr);
  // Connect, then NICK/USER (and PASS when given); true once the server's 001 arrived.
  bool Register(uint16_t port, std::string_view nick, std::string_view password = {});
  // Sends one line; CR LF is added.
  bool Send(std::string_view line);
  // Waits for a line that contains `text`, reading as needed; returns it without CR LF, or
  // "" after `timeout` or when the connection ends. Each received line is returned once:
  // the search starts after the line a previous wait returned.
  std::string WaitForLine(std::string_view text, std::chrono::milliseconds timeout = kWaitTimeout);
  // Every line received so far, without CR LF.
  const std::vector<std::string>& Lines() const { return lines_; }
  void Close();

 private:
  bool ReadMore(std::chrono::milliseconds timeout);

  int fd_ = -1;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string tail_;
  std::vector<std::string> lines_;
  std::size_t searched_ = 0;  // lines before this index were returned or passed over
};

}  // namespace zuvek::test
