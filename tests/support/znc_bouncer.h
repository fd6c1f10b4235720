#pragma once
// ZNC, Debian's IRC bouncer, started by a test on a free loopback port in front of a server:
// one user, whose client logs in with the server password "user:password", and the user's one
// network, which ZNC keeps connected to the server whatever the client does.
#include <cstdint>
#include <string>

#include "support/child_process.h"

namespace zuvek::test {

class ZncBouncer {
 public:
  explicit ZncBouncer(uint16_t serverPort);
  ~ZncBouncer();
  ZncBouncer(const ZncBouncer&) = delete;
  ZncBouncer& operator=(const ZncBouncer&) = delete;

  // Writes the configuration, starts ZNC and returns once it takes connections. Again after
  // Stop: the same port. Throws std::runtime_error with ZNC's output on failure.
  void Start();
  // SIGTERM, then waits for the process. Safe to call twice.
  void Stop();

  uint16_t port() const { return port_; }
  // What the client sends as its server password.
  static constexpr const char16_t* kClientPassword = u"zuvek:sesame";
  std::string Log() const { return ReadWholeFile(folder_.File("znc.log")); }

 private:
  void WriteConfiguration();

  uint16_t serverPort_;
  uint16_t port_ = 0;
  TempFolder folder_{"zuvek-znc"};
  ServerProcess process_;
};

}  // namespace zuvek::test
