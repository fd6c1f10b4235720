#include "support/znc_bouncer.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/ngircd_server.h"
#include "support/wait_until.h"

namespace zuvek::test {
namespace {

constexpr std::chrono::milliseconds kStartTimeout{20000};
// ZNC waits 30 seconds before it runs as root; as root (CI) it runs as this user instead.
constexpr char kUnprivilegedUser[] = "nobody";

}  // namespace

ZncBouncer::ZncBouncer(uint16_t serverPort) : serverPort_(serverPort) {}

ZncBouncer::~ZncBouncer() { Stop(); }

void ZncBouncer::WriteConfiguration() {
  std::filesystem::create_directories(folder_.File("configs"));
  std::string config = "Version = 1.8.2\nConnectDelay = 0\nServerThrottle = 0\n";
  config += "<Listener irc>\n  Host = 127.0.0.1\n  Port = " + std::to_string(port_) + "\n";
  config += "  IPv4 = true\n  IPv6 = false\n  SSL = false\n  AllowIRC = true\n";
  config += "  AllowWeb = false\n</Listener>\n";
  // A throw-away account: its password may stand in the clear.
  config += "<User zuvek>\n  <Pass password>\n    Method = plain\n    Hash = sesame\n  </Pass>\n";
  config += "  Nick = zuvek\n  AltNick = zuvek_\n  Ident = zuvek\n  RealName = Zuvek Test\n";
  config += "  <Network test>\n    Server = 127.0.0.1 " + std::to_string(serverPort_) + "\n";
  config += "  </Network>\n</User>\n";
  WriteWholeFile(folder_.File("configs/znc.conf"), config);
}

void ZncBouncer::Start() {
  if (process_.Running()) throw std::runtime_error("ZNC already running");
  if (port_ == 0) port_ = FreeLoopbackPort();
  WriteConfiguration();
  std::vector<std::string> argv = {"znc", "--foreground", "--datadir=" + folder_.path()};
  if (geteuid() == 0) {
    const passwd* user = getpwnam(kUnprivilegedUser);
    if (user == nullptr) throw std::runtime_error("no user nobody to run ZNC as");
    // ZNC writes into its folder (its modules' data, the configuration when it saves).
    std::vector<std::filesystem::path> paths = {folder_.path()};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
      paths.push_back(entry.path());
    }
    for (const auto& path : paths) {
      if (chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
        throw std::runtime_error("cannot give ZNC " + path.string());
      }
    }
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
                               "--regid=" + std::to_string(user->pw_gid), "--clear-groups"});
  }
  process_.Spawn(argv, folder_.File("znc.log"));
  const bool ready = WaitUntil([&] { return !process_.Running() || PortAcceptsConnections(port_); },
                               kStartTimeout);
  if (!ready || !process_.Running()) {
    process_.Kill();
    throw std::runtime_error("ZNC did not start:\n" + Log());
  }
}

void ZncBouncer::Stop() { process_.Stop(); }

}  // namespace zuvek::test
