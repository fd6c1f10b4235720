#pragma once
// A TLS server on a loopback port, made with OpenSSL, that demands a client certificate:
// for the client-certificate cases, which the IRC servers of the tests do not check.
// It presents the test authority's valid "localhost" certificate, takes clients one at a time
// on a thread of its own, and keeps what each verified client showed and sent.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace zuvek::test {

class TlsTestServer {
 public:
  // Clients must show a certificate issued by `clientCaFile`; those that do not are refused.
  explicit TlsTestServer(const std::string& clientCaFile);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  uint16_t port() const { return port_; }
  // The common name of the last verified client's certificate; empty before one.
  std::string PeerName() const;
  // What the verified clients sent, in order.
  std::string Received() const;
  // Handshakes that failed, a client without an acceptable certificate among them.
  int Refused() const { return refused_.load(); }

 private:
  void Serve();
  void ServeOne(int fd);

  int listen_ = -1;
  uint16_t port_ = 0;
  std::string clientCaFile_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> refused_{0};
  mutable std::mutex mutex_;
  int client_ = -1;  // the connection being served, shut down to stop
  std::string peerName_;
  std::string received_;
  std::thread thread_;
};

}  // namespace zuvek::test
