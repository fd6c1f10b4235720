#pragma once
// A TLS server on a loopback port, made with OpenSSL: for the client-certificate cases, which
// the IRC servers of the tests do not check, and for server certificates of every kind. It
// presents one of the test certificates (the test authority's valid "localhost" one unless
// told otherwise), takes clients one at a time on a thread of its own, and keeps what each
// client showed and sent.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "support/ngircd_server.h"

namespace zuvek::test {

class TlsTestServer {
 public:
  // Clients must show a certificate issued by `clientCaFile`, and those that do not are
  // refused; with an empty one no client certificate is asked for.
  explicit TlsTestServer(const std::string& clientCaFile,
                         ServerCertificate presented = ServerCertificate::kValid);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  uint16_t port() const { return port_; }
  // What the next client is shown.
  void Present(ServerCertificate presented);
  // The newest protocol version (TLS1_1_VERSION, say) offered to the next client; older ones
  // are then allowed too. 0: OpenSSL's defaults.
  void OfferAtMost(int version) { maxVersion_ = version; }
  // Handshakes that were completed.
  int Accepted() const { return accepted_.load(); }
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
  std::atomic<int> accepted_{0};
  std::atomic<int> maxVersion_{0};
  ServerCertificate presented_;  // guarded by mutex_
  mutable std::mutex mutex_;
  int client_ = -1;  // the connection being served, shut down to stop
  std::string peerName_;
  std::string received_;
  std::thread thread_;
};

}  // namespace zuvek::test
