#pragma once
// IRC services for integration tests: Debian's Atheme 7.2 linked to a test InspIRCd, with one
// account registered through NickServ, so that SASL PLAIN and EXTERNAL can be tried for real.
//
//   InspircdServer irc({.tls = true, .servicesServer = kServicesServer});
//   irc.Start();
//   AthemeServices services(irc);
//   services.Start();   // returns once linked, with the account and its certificate in place
//   ... SASL against 127.0.0.1:irc.port() or "localhost":irc.tlsPort() ...
//
// Atheme runs in the foreground (`atheme-services -n`) as a child of the test, with its
// configuration, database and log in a fresh temporary folder; it connects to the InspIRCd's
// linkPort(). Start waits until NickServ is on the network (ISON), then registers the account
// and adds TestPki's client certificate fingerprint to it (CERT ADD), over a plain connection.
//
// In the foreground Atheme greets every user with a NOTICE that services "are presently
// running in debug mode". No e-mail is sent: registration needs no verification.
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/inspircd_server.h"

namespace zuvek::test {

class RawIrcClient;

inline constexpr char kServicesServer[] = "services.zuvek.test";

struct AthemeOptions {
  std::string account = "zuvekuser";
  std::string password = "zuvek-secret";
  std::string email = "zuvekuser@zuvek.invalid";
  bool addCertificate = true;  // CERT ADD TestPki::clientFingerprint
};

class AthemeServices {
 public:
  // `uplink` must have been made with `servicesServer = kServicesServer`, and outlive this.
  explicit AthemeServices(InspircdServer& uplink, AthemeOptions options = {});
  ~AthemeServices();
  AthemeServices(const AthemeServices&) = delete;
  AthemeServices& operator=(const AthemeServices&) = delete;

  // Starts Atheme (the uplink must run), waits for the link and registers the account.
  // Throws std::runtime_error with both servers' output on failure.
  void Start();
  void Stop();  // SIGTERM, then waits. Safe to call twice.
  bool Running();
  pid_t pid() const { return process_.pid(); }
  const AthemeOptions& options() const { return options_; }
  std::string folder() const { return folder_.path(); }

  // Atheme's output (in the foreground it logs to its output as well).
  std::string Log() const;

 private:
  void WriteConfiguration();
  void WaitForLink(RawIrcClient& client);
  void RegisterAccount();
  [[noreturn]] void Fail(std::string_view what) const;

  InspircdServer& uplink_;
  AthemeOptions options_;
  TempFolder folder_{"zuvek-atheme"};
  ServerProcess process_;
};

// A test suite's shared network: an InspIRCd with its TLS port, then the services linked to it.
// Throws, as Start does, if either cannot start.
void StartServicesNetwork(std::unique_ptr<InspircdServer>& irc,
                          std::unique_ptr<AthemeServices>& services);

}  // namespace zuvek::test
