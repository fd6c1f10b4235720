#pragma once
// A second real IRC server for integration tests: Debian's InspIRCd 3 on a free loopback port.
//
//   InspircdServer server({.modules = {"cap", "sasl"}});
//   server.Start();                       // throws, with InspIRCd's output, if it cannot start
//   ... connect to 127.0.0.1:server.port() ...
//   server.Kill();                        // the server goes away without a word
//
// The configuration is written into a fresh temporary folder; the server runs in the
// foreground (`inspircd --nofork --nopid --config=FULLPATH`, with `--runasroot` when the tests
// run as root) as a child of the test and is stopped by its process id.
//
// Like many public networks, InspIRCd welcomes a client (001) about a second after its
// registration lines, and answers a command sent before that with 451 "You have not
// registered". Host names are not looked up, so nothing leaves the machine.
//
// With `tls`, it also listens for TLS on tlsPort() (m_ssl_gnutls, the test PKI's "localhost"
// certificate) and asks the client for a certificate, whose fingerprint m_sslinfo passes on.
// Debian's InspIRCd 3 with its TLS module crashes when it exits, so such a server is always
// ended with SIGKILL.
//
// With `servicesServer`, a services server of that name may link on linkPort() with
// kServicesLinkPassword: it gets a <link> and a <uline> and is the SASL agent (see
// AthemeServices).
//
// With `peerServer`, two InspIRCds make one network: the one with `peerPort` 0 lets the peer
// link on its linkPort(), the other (a `serverId` of its own, `peerPort` = the first one's
// linkPort()) connects to it, and again within a second whenever the link is gone.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/ngircd_server.h"

namespace zuvek::test {

struct InspircdOptions {
  std::string serverName = "irc.zuvek.test";
  std::string network = "ZuvekNet";
  std::string motd = "Zuvek test server";
  // Extra modules by short name ("cap", "sasl", ...), each loaded with <module name="...">.
  std::vector<std::string> modules{};
  std::string extraConfig{};  // appended verbatim
  // The flood limits of the <connect> block. By default none are reached: tests open many
  // connections and send bursts. InspIRCd adds one to a user's penalty per command, takes
  // `commandRate` / 1000 off it once a second, and closes the link ("Excess Flood") when it
  // reaches `threshold`.
  int threshold = 1000;
  int commandRate = 1000000;
  bool tls = false;
  ServerCertificate certificate = ServerCertificate::kValid;  // what the TLS port presents
  std::string servicesServer{};
  std::string serverId = "0AA";
  std::string peerServer{};
  uint16_t peerPort = 0;
};

inline constexpr char kServicesLinkPassword[] = "zuvek-link";

class InspircdServer {
 public:
  explicit InspircdServer(InspircdOptions options = {});
  ~InspircdServer();
  InspircdServer(const InspircdServer&) = delete;
  InspircdServer& operator=(const InspircdServer&) = delete;

  // Picks free loopback ports, writes the configuration, starts InspIRCd and returns once it
  // listens. Throws std::runtime_error with its output on failure.
  void Start();
  // SIGTERM (SIGKILL with `tls`), then waits for the process. Safe to call twice.
  void Stop();
  // SIGKILL: open connections are reset, the way a crashed server vanishes.
  void Kill();
  // Starts again with the same configuration and ports, after Stop or Kill.
  void Restart();
  // The TLS port presents `certificate` from the next Restart on.
  void Present(ServerCertificate certificate) { options_.certificate = certificate; }

  bool Running();
  pid_t pid() const { return process_.pid(); }
  uint16_t port() const { return port_; }
  uint16_t tlsPort() const { return tlsPort_; }    // 0 without `tls`
  uint16_t linkPort() const { return linkPort_; }  // 0 without `servicesServer`, `peerServer`
  const InspircdOptions& options() const { return options_; }
  std::string folder() const { return folder_.path(); }
  std::string configPath() const { return folder_.File("inspircd.conf"); }

  // InspIRCd's output and its log file.
  std::string Log() const;
  bool LogContains(std::string_view text) const;

 private:
  bool Launch();  // false if a port turned out to be taken
  void WriteConfiguration();

  InspircdOptions options_;
  TempFolder folder_{"zuvek-inspircd"};
  ServerProcess process_;
  uint16_t port_ = 0;
  uint16_t tlsPort_ = 0;
  uint16_t linkPort_ = 0;
};

}  // namespace zuvek::test
