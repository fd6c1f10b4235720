#pragma once
// A real IRC server for integration tests: Debian's ngircd on a free loopback port.
//
//   NgircdServer server({.tls = true});
//   server.Start();                       // throws, with ngircd's log, if it cannot start
//   ... connect to 127.0.0.1:server.port() (plain) or "localhost":server.tlsPort() (TLS) ...
//   server.Kill();                        // the server goes away without a word
//
// The configuration is written into a fresh temporary folder (mode 0755: started as root,
// ngircd drops to "nobody", so everything it reads must be readable by that user). The
// server runs in the foreground (`ngircd -n -f FULLPATH`) as a child of the test and is
// stopped by its process id. The folder is removed when the object goes.
//
// ngircd asks the client's ident port (113) only when both `ident` and `dns` are on; they
// are off by default so that tests running in parallel never query each other.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/test_pki.h"

namespace zuvek::test {

enum class ServerCertificate {
  kValid,      // "localhost" / 127.0.0.1 / ::1, signed by TestPki::caFile
  kWrongHost,  // "wrong.zuvek.test", signed by TestPki::caFile
  kUnknownCa,  // "localhost" / 127.0.0.1, signed by an authority nobody trusts
  kExpired,    // "localhost" / 127.0.0.1 / ::1, signed by TestPki::caFile, expired
  kSelfSigned,       // "localhost" / 127.0.0.1 / ::1, signed by itself
  kSelfSignedOther,  // the same names, another key: what a changed certificate looks like
};

struct NgircdOptions {
  std::string serverName = "irc.zuvek.test";
  std::string motd = "Zuvek test server";
  std::string password{};  // [Global] Password; empty: none asked
  bool tls = false;        // also listen for TLS on tlsPort()
  ServerCertificate certificate = ServerCertificate::kValid;
  bool requireAuthPing = false;  // PING the client before registering it; 001 needs the PONG
  int pingTimeout = 120;         // seconds idle before the server PINGs (ngircd's minimum is 5)
  int pongTimeout = 20;          // seconds the server waits for the PONG
  bool ident = false;            // [Options] Ident
  bool dns = false;              // [Options] DNS; ngircd runs its ident lookups only with it
  // [Global] Listen: the addresses to listen on, comma-separated ("::1,127.0.0.1").
  std::string listen = "127.0.0.1";
  std::string extraConfig{};  // appended verbatim, e.g. "[Channel]\nName = #zuvek\n"
};

class NgircdServer {
 public:
  explicit NgircdServer(NgircdOptions options = {});
  ~NgircdServer();
  NgircdServer(const NgircdServer&) = delete;
  NgircdServer& operator=(const NgircdServer&) = delete;

  // Picks free loopback ports, writes the configuration, starts ngircd and returns once it
  // listens on every port. Throws std::runtime_error with ngircd's log on failure.
  void Start();
  // SIGTERM, then waits for the process (SIGKILL if it lingers). Safe to call twice.
  void Stop();
  // SIGKILL: open connections are reset, the way a crashed server vanishes.
  void Kill();
  // Starts again with the same configuration and ports, after Stop or Kill.
  void Restart();

  bool Running();
  pid_t pid() const { return process_.pid(); }
  uint16_t port() const { return port_; }
  uint16_t tlsPort() const { return tlsPort_; }
  const NgircdOptions& options() const { return options_; }
  std::string folder() const { return folder_.path(); }
  std::string configPath() const { return folder_.File("ngircd.conf"); }

  // ngircd's own output (it logs to stderr in the foreground).
  std::string Log() const;
  bool LogContains(std::string_view text) const;

 private:
  bool Launch();  // false if a port turned out to be taken
  void WriteConfiguration();

  NgircdOptions options_;
  TempFolder folder_{"zuvek-ngircd"};
  ServerProcess process_;
  uint16_t port_ = 0;
  uint16_t tlsPort_ = 0;
};

// The certificate and key a test server presents for `which`.
const TestCertificate& TestServerCertificate(ServerCertificate which);

// A loopback TCP port that was free a moment ago (bound to port 0, then released).
uint16_t FreeLoopbackPort();

// True if something accepts TCP connections on 127.0.0.1:port.
bool PortAcceptsConnections(uint16_t port);

}  // namespace zuvek::test
